#include "programs/whirl-capture/capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include <unistd.h>

#include "engine/frame_loop.h"
#include "platform/host/local_time.h"
#include "services/lifecycle.h"
#include "services/services.h"
#include "programs/whirl-capture/capture_display.h"
#include "programs/whirl-capture/capture_options.h"
#include "programs/whirl-capture/capture_progress.h"
#include "programs/whirl-capture/gif_writer.h"
#include "programs/whirl-capture/key_script.h"
#include "programs/whirl-capture/output_file.h"
#include "programs/whirl-capture/png_writer.h"
#include "programs/whirl-capture/state_json.h"

namespace whirl {

namespace {

constexpr std::string_view toolName = "whirl-capture: ";
constexpr int badInputStatus = 2;

bool readScript(const CaptureOptions& options, std::istream& in, KeyScript& script, std::string& error) {
    if (!options.keysPath) return true;
    if (*options.keysPath == "-") return parseKeyScript(in, script, error);
    std::ifstream file(*options.keysPath, std::ios::binary);
    if (!file) {
        error = "--keys: cannot read '" + *options.keysPath + "': " + std::strerror(errno);
        return false;
    }
    if (!parseKeyScript(file, script, error)) {
        if (!error.starts_with("script")) error = "--keys: " + error;
        return false;
    }
    return true;
}

// The standard output stream passes its bytes on to the C stream, whose own buffer holds them.
bool flushed(std::ostream& out) {
    out.flush();
    if (&out == &std::cout && std::fflush(stdout) != 0) out.setstate(std::ios::badbit);
    return static_cast<bool>(out);
}

struct Outputs {
    OutputFile png, gif, state;

    bool open(const CaptureOptions& options, std::string& error) {
        auto openOne = [&](OutputFile& output, const std::optional<std::string>& path, const char* option) {
            if (!path || *path == "-") return true;
            if (output.open(*path, error)) return true;
            error = std::string(option) + ": " + error;
            return false;
        };
        return openOne(png, options.pngPath, "--png") && openOne(gif, options.gifPath, "--gif") &&
               openOne(state, options.statePath, "--state");
    }
};

// What runs inside: the same Services and DrawingState as the window's program.
struct Run {
    explicit Run(KeyScript script) : display(std::move(script)), services(std::make_unique<Services>(display)) {
        display.attach(*services);
    }
    CaptureDisplay display;
    std::unique_ptr<Services> services;
    DrawingState state;
};

}  // namespace

int runCapture(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err,
               Progress progress) {
    auto fail = [&](const std::string& message) {
        err << toolName << message << '\n';
        err.flush();
        return badInputStatus;
    };

    CaptureOptions options;
    std::string error;
    if (!parseCaptureOptions(arguments, options, error)) return fail(error);
    if (options.request != CommandLineRequest::run)
        return answerRequest(options.request, "whirl-capture", captureUsage(), out, err);
    KeyScript script;
    if (!readScript(options, in, script, error)) return fail(error);
    Outputs outputs;
    if (!outputs.open(options, error)) return fail(error);
    // Only once everything has been accepted, so that a refusal stays the one line.
    for (const std::string& warning : options.warnings) err << toolName << "warning: " << warning << '\n';

    std::optional<CaptureProgress> progressLine;
    if (progress == Progress::onErrorStream) progressLine.emplace(err, framesAskedFor(script));
    auto run = std::make_unique<Run>(std::move(script));
    run->display.clock = options.clock ? *options.clock : localTimeOfDay();
    run->display.consoleInput = true;
    run->display.consoleOutput = true;

    GifStream gif;
    std::string gifFailure;
    if (outputs.gif.isOpen() && !gif.begin(outputs.gif.file(), options.gifDelay, error)) return fail("--gif: " + error);
    if (outputs.gif.isOpen() || progressLine) {
        run->display.onFrameImage = [&](long framesCompleted) {
            if (outputs.gif.isOpen() && gifFailure.empty() && framesCompleted % options.gifEvery == 0)
                gif.addImage(run->services->screen, gifFailure);
            if (progressLine) progressLine->frameCompleted(static_cast<std::uint64_t>(framesCompleted));
        };
    }

    run->display.start();
    try {
        runProgram(*run->services, run->state, startEngine);
    } catch (const CaptureMoment&) {
        // The capture is taken where the program stands.
    }
    if (progressLine) progressLine->erase();

    const Screen& screen = run->services->screen;
    if (outputs.gif.isOpen()) {
        if (gifFailure.empty()) gif.addImage(screen, gifFailure);
        if (gifFailure.empty()) gif.finish(gifFailure);
        if (!gifFailure.empty()) return fail("--gif: " + gifFailure);
    }
    if (outputs.png.isOpen() && !writePng(outputs.png.file(), screen, error)) return fail("--png: " + error);
    std::string json;
    if (options.statePath) json = stateJson(*run->services, run->state, run->display.framesCompleted);
    if (outputs.state.isOpen() && std::fputs(json.c_str(), outputs.state.file()) == EOF)
        return fail("--state: cannot write '" + *options.statePath + "'");

    // Every output is finished before any file is renamed, so a failure leaves none of them behind.
    for (auto [output, option] :
         {std::pair{&outputs.png, "--png"}, {&outputs.gif, "--gif"}, {&outputs.state, "--state"}})
        if (!output->close(error)) return fail(std::string(option) + ": " + error);
    if (options.statePath && *options.statePath == "-" && !(out << json && flushed(out)))
        return fail("--state: cannot write the standard output");
    for (auto [output, option] :
         {std::pair{&outputs.png, "--png"}, {&outputs.gif, "--gif"}, {&outputs.state, "--state"}})
        if (!output->commit(error)) return fail(std::string(option) + ": " + error);
    return 0;
}

int runCapture(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) arguments.emplace_back(argv[index]);
    return runCapture(arguments, std::cin, std::cout, std::cerr,
                      isatty(STDERR_FILENO) == 1 ? Progress::onErrorStream : Progress::none);
}

}  // namespace whirl
