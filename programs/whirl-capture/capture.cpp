#include "programs/whirl-capture/capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "engine/frame_loop.h"
#include "platform/host/local_time.h"
#include "platform/host/segment_pacing.h"
#include "programs/common/png_writer.h"
#include "programs/whirl-capture/capture_display.h"
#include "programs/whirl-capture/capture_options.h"
#include "programs/whirl-capture/capture_progress.h"
#include "programs/whirl-capture/descriptor_input.h"
#include "programs/whirl-capture/gif_writer.h"
#include "programs/whirl-capture/key_script.h"
#include "programs/whirl-capture/output_estimate.h"
#include "programs/whirl-capture/output_file.h"
#include "programs/whirl-capture/recording.h"
#include "programs/whirl-capture/state_json.h"
#include "programs/whirl-capture/temporary_files.h"
#include "services/lifecycle.h"
#include "services/services.h"

namespace whirl {

namespace {

constexpr std::string_view toolName = "whirl-capture: ";
constexpr int badInputStatus = 2;

bool parseScript(std::istream& in, const std::string& name, KeyScript& script, std::string& error) {
    const bool parsed = parseKeyScript(in, script, error);
    // A read that failed is the file's fault, whatever the lines before it said.
    const auto* descriptor = dynamic_cast<const DescriptorInput*>(&in);
    // The cast gives null for any other kind of stream, such as one in memory handed to
    // runCapture; then the parser's own verdict stands.
    if (descriptor && descriptor->failure() != 0) {
        error = "--keys: cannot read " + name + ": " + std::strerror(descriptor->failure());
        return false;
    }
    // Messages that begin with "script" go out as they are; the others get the option's name in
    // front.
    if (!parsed && !error.starts_with("script")) error = "--keys: " + error;
    return parsed;
}

bool readScript(const CaptureOptions& options, std::istream& in, KeyScript& script, std::string& error) {
    // With no --keys the script stays as the caller made it, which is empty.
    if (!options.keysPath) return true;
    if (*options.keysPath == "-") return parseScript(in, "the standard input", script, error);
    const int descriptor = ::open(options.keysPath->c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        error = "--keys: cannot read '" + *options.keysPath + "': " + std::strerror(errno);
        return false;
    }
    // The stream reads from the descriptor but it is closed by hand here, after parseScript has
    // asked the stream for its failure.
    DescriptorInput file(descriptor);
    const bool read = parseScript(file, "'" + *options.keysPath + "'", script, error);
    ::close(descriptor);
    return read;
}

// Every file that the run reads or writes, with its option; each output must be a file of its
// own, and the script none of them.
std::vector<std::pair<const char*, std::string>> namedFiles(const CaptureOptions& options) {
    std::vector<std::pair<const char*, std::string>> files;
    auto add = [&](const char* option, const std::optional<std::string>& path) {
        if (path && *path != "-") files.emplace_back(option, *path);
    };
    add("--keys", options.keysPath);
    add("--png", options.pngPath);
    add("--gif", options.gifPath);
    // "--state -" goes where "--png /dev/stdout" would.
    if (options.statePath && *options.statePath == "-") files.emplace_back("--state", "/dev/stdout");
    add("--state", options.statePath);
    add("--webp", options.webpPath);
    add("--video", options.videoPath);
    return files;
}

bool filesApart(const CaptureOptions& options, std::string& error) {
    const auto files = namedFiles(options);
    // Compares each pair once; with fewer than two files the loop does not run and the names count
    // as apart.
    for (std::size_t later = 1; later < files.size(); ++later)
        for (std::size_t earlier = 0; earlier < later; ++earlier)
            if (sameFile(files[earlier].second, files[later].second)) {
                error = std::string(files[later].first) + ": names the same file as " + files[earlier].first;
                return false;
            }
    return true;
}

// The standard output stream passes its bytes on to the C stream, whose own buffer holds them.
bool flushed(std::ostream& out) {
    out.flush();
    // A failed fflush is recorded on the stream itself, so that the result below covers both
    // buffers.
    if (&out == &std::cout && std::fflush(stdout) != 0) out.setstate(std::ios::badbit);
    return static_cast<bool>(out);
}

// The output files of one run. One whose option is absent, or is "-", stays unopened, and
// runCapture tests isOpen before it writes to any of them.
struct Outputs {
    OutputFile png, gif, state, webp, video;

    bool open(const CaptureOptions& options, std::string& error) {
        auto openOne = [&](OutputFile& output, const std::optional<std::string>& path, const char* option) {
            if (!path || *path == "-") return true;
            if (output.open(*path, error)) return true;
            error = std::string(option) + ": " + error;
            return false;
        };
        // The && stops at the first file that cannot be opened, so `error` still names that one.
        return openOne(png, options.pngPath, "--png") && openOne(gif, options.gifPath, "--gif") &&
               openOne(state, options.statePath, "--state") && openOne(webp, options.webpPath, "--webp") &&
               openOne(video, options.videoPath, "--video");
    }
};

// The moment of the program's pace, to the nearest hundredth of a second.
std::int64_t hundredthsOf(long segments) {
    constexpr std::int64_t perHundredth = segmentsPerSecond / 100;
    return (std::int64_t{segments} + perHundredth / 2) / perHundredth;
}

// What runs inside: the same Services and DrawingState as the window's program.
struct Run {
    // The services are built on the display, so `display` must be declared before `services`:
    // members are built in that order and destroyed in reverse. The display gets its pointer back
    // only once the services exist.
    explicit Run(KeyScript script) : display(std::move(script)), services(std::make_unique<Services>(display)) {
        display.attach(*services);
    }
    CaptureDisplay display;
    std::unique_ptr<Services> services;
    DrawingState state;
};

// The progress line, when standard error is a terminal: a run of a given length counts its
// pictures, one that follows the script its frames.
void startProgressLine(std::optional<CaptureProgress>& line, const CaptureOptions& options, const KeyScript& script,
                       std::ostream& err, Progress progress) {
    if (progress != Progress::onErrorStream) return;
    if (options.segmentLimit)
        line.emplace(err, picturesOfLength(*options.segmentLimit), CaptureProgress::Clock::now, "pictures");
    else
        line.emplace(err, framesAskedFor(script));
}

// The outputs made while the program runs: the GIF's image after every K-th frame, the WebP's and
// the video's pictures, and the progress line's count. A failure of the GIF is kept until the end.
class Animations {
public:
    Animations(const CaptureOptions& asked, Outputs& files, Run& running, std::optional<CaptureProgress>& line)
        : options(asked), outputs(files), run(running), progressLine(line) {}

    // Starts the outputs and hooks them to the display; the error names the option.
    bool start(std::string& error) {
        if (outputs.gif.isOpen() &&
            !gif.begin(outputs.gif.file(), options.gifDelay, animationScale(options), error)) {
            error = "--gif: " + error;
            return false;
        }
        const bool countsFrames = progressLine && !options.segmentLimit;
        if (outputs.gif.isOpen() || countsFrames) {
            run.display.onFrameImage = [this, countsFrames](long framesCompleted) {
                if (outputs.gif.isOpen() && gifFailure.empty() && framesCompleted % options.gifEvery == 0)
                    gif.addImage(run.services->screen, hundredthsOf(run.display.segmentsPaced), gifFailure);
                if (countsFrames) progressLine->frameCompleted(static_cast<std::uint64_t>(framesCompleted));
            };
        }
        if (!recording.begin(options, outputs.webp.file(), outputs.video.file(), error)) return false;
        if (recording.active() || (progressLine && options.segmentLimit)) {
            run.display.onPicture = [this, countsFrames](long picture) {
                recording.addPicture(run.services->screen);
                if (!countsFrames && progressLine)
                    progressLine->frameCompleted(static_cast<std::uint64_t>(picture) + 1);
            };
        }
        return true;
    }

    // Ends them with the picture of the capture moment; the error names the option.
    bool finish(std::string& error) {
        const Screen& screen = run.services->screen;
        if (recording.active()) {
            if (progressLine) progressLine->report("encoding the last pictures");
            if (!recording.finish(screen, error)) return false;
        }
        if (progressLine) progressLine->erase();
        if (!outputs.gif.isOpen()) return true;
        if (gifFailure.empty()) gif.addImage(screen, hundredthsOf(run.display.segmentsPaced), gifFailure);
        if (gifFailure.empty()) gif.finish(gifFailure);
        if (gifFailure.empty()) return true;
        error = "--gif: " + gifFailure;
        return false;
    }

private:
    const CaptureOptions& options;
    Outputs& outputs;
    Run& run;
    std::optional<CaptureProgress>& progressLine;
    GifStream gif;
    std::string gifFailure;
    Recording recording;
};

// The PNG and the state of the capture moment; the standard output's state is only made.
bool writeStills(const CaptureOptions& options, Outputs& outputs, const Run& run, std::string& json,
                 std::string& error) {
    if (outputs.png.isOpen() && !writePng(outputs.png.file(), run.services->screen, pngScale(options), error)) {
        error = "--png: " + error;
        return false;
    }
    if (options.statePath) json = stateJson(*run.services, run.state, run.display.framesCompleted);
    if (outputs.state.isOpen() && std::fputs(json.c_str(), outputs.state.file()) == EOF) {
        error = "--state: cannot write '" + *options.statePath + "'";
        return false;
    }
    return true;
}

// Every output is finished before any file is renamed, so a failure leaves none of them behind.
bool commitOutputs(const CaptureOptions& options, Outputs& outputs, const std::string& json, std::ostream& out,
                   std::string& error) {
    OutputFile* const files[] = {&outputs.png, &outputs.gif, &outputs.state, &outputs.webp, &outputs.video};
    const char* const fileOptions[] = {"--png", "--gif", "--state", "--webp", "--video"};
    for (std::size_t index = 0; index < std::size(files); ++index)
        if (!files[index]->close(error)) {
            error = std::string(fileOptions[index]) + ": " + error;
            return false;
        }
    if (options.statePath && *options.statePath == "-" && !(out << json && flushed(out))) {
        error = "--state: cannot write the standard output";
        return false;
    }
    const SignalsHeldBack completing;
    std::size_t failed = 0;
    if (commitTogether(files, failed, error)) return true;
    error = std::string(fileOptions[failed]) + ": " + error;
    return false;
}

}  // namespace

int runCapture(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err,
               Progress progress) {
    std::optional<CaptureProgress> progressLine;
    auto fail = [&](const std::string& message) {
        if (progressLine) progressLine->erase();
        err << toolName << message << '\n';
        err.flush();
        return badInputStatus;
    };

    CaptureOptions options;
    std::string error;
    if (!parseCaptureOptions(arguments, options, error)) return fail(error);
    if (options.request != CommandLineRequest::run)
        return answerRequest(options.request, "whirl-capture", captureUsage(), out, err);
    if (!filesApart(options, error)) return fail(error);
    KeyScript script;
    if (!readScript(options, in, script, error)) return fail(error);
    Outputs outputs;
    if (!outputs.open(options, error)) return fail(error);
    // Only once everything has been accepted, so that a refusal stays the one line.
    for (const std::string& warning : options.warnings) err << toolName << "warning: " << warning << '\n';
    for (const std::string& warning : largeOutputWarnings(options, framesAskedFor(script)))
        err << toolName << "warning: " << warning << '\n';

    startProgressLine(progressLine, options, script, err, progress);
    auto run = std::make_unique<Run>(std::move(script));
    run->display.segmentLimit = options.segmentLimit;
    run->display.clock = options.clock ? *options.clock : localTimeOfDay();
    run->display.consoleInput = true;
    run->display.consoleOutput = true;
    Animations animations(options, outputs, *run, progressLine);
    if (!animations.start(error)) return fail(error);

    run->display.start();
    try {
        runProgram(*run->services, run->state, startEngine);
    } catch (const CaptureMoment&) {
        // The capture is taken where the program stands.
    }
    std::string json;
    if (!animations.finish(error) || !writeStills(options, outputs, *run, json, error) ||
        !commitOutputs(options, outputs, json, out, error))
        return fail(error);
    return 0;
}

int runCapture(int argc, char** argv) {
    // Set up first, before the run can make any temporary file.
    removeTemporaryFilesOnSignals();
    try {
        std::vector<std::string> arguments;
        for (int index = 1; index < argc; ++index) arguments.emplace_back(argv[index]);
        DescriptorInput standardInput(STDIN_FILENO);
        // The progress line is chosen by standard error alone, since that is the stream it is
        // drawn on; redirecting standard output does not affect it.
        return runCapture(arguments, standardInput, std::cout, std::cerr,
                          isatty(STDERR_FILENO) == 1 ? Progress::onErrorStream : Progress::none);
    } catch (const std::bad_alloc&) {
        // The outputs were discarded on the way out.
        std::fputs("whirl-capture: out of memory\n", stderr);
        return badInputStatus;
    }
}

}  // namespace whirl
