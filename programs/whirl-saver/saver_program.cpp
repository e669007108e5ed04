/*
 * Runs the screensaver from its arguments to its exit status. The options are parsed first, then
 * either a layer saver or an X window is connected, and both are handed the same start function,
 * which builds and runs one pattern program. The inner overload takes the arguments, the
 * environment's window and the streams as parameters; the outer one supplies the process's own and
 * deals with an ending by signal.
 */
#include "programs/whirl-saver/saver_program.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "platform/host/break_checking.h"
#include "platform/host/program_display.h"
#include "platform/wayland/layer_saver.h"
#include "platform/x11/saver_window.h"
#include "programs/whirl-saver/saver_body.h"
#include "programs/whirl-saver/saver_options.h"
#include "services/lifecycle.h"
#include "services/services.h"

namespace whirl {

namespace {
constexpr std::string_view programName = "whirl-saver: ";
constexpr int noDisplayStatus = 1;
constexpr int badInputStatus = 2;

// The clock's tick length depends on the library, hence the cast. Its starting point is arbitrary,
// so only differences between two readings mean anything.
std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

int runSaverProgram(const std::vector<std::string>& arguments, const char* environmentWindow, std::ostream& out,
                    std::ostream& err) {
    auto fail = [&](const std::string& message, int status) {
        err << programName << message << '\n';
        err.flush();
        return status;
    };
    SaverOptions options;
    std::string error;
    if (!parseSaverOptions(arguments, options, error)) return fail(error, badInputStatus);
    // Answered before any connection is tried, so --help needs no display.
    if (options.request != CommandLineRequest::run)
        return answerRequest(options.request, "whirl-saver", saverUsage(), out, err);
    const SteadyClock clock = steadyNanoseconds;
    // Each call makes its own services and drawing state, so programs started from here share only
    // the options and the clock. Those are captured by reference and must outlive the run, which
    // they do as locals of this function.
    const ProgramStart start = [&](Platform& platform, int) {
        auto services = std::make_unique<Services>(platform);
        DrawingState state;
        return runProgram(*services, state,
                          [&](DrawingState& body, Services& with) { runSaver(body, with, options.settings, clock); });
    };
    // The layer is handled before chooseTarget, so XSCREENSAVER_WINDOW plays no part with it.
    if (options.layer) {
        LayerSaver saver(layerLookOf(options));
        switch (saver.connect(error)) {
            case LayerConnection::made: break;
            case LayerConnection::noCompositor: return fail(error, noDisplayStatus);
            case LayerConnection::noOutput: return fail(error, badInputStatus);
        }
        return runPrograms(saver, start);
    }
    SaverTarget target;
    if (!chooseTarget(options, environmentWindow, target, error)) return fail(error, badInputStatus);

    SaverWindow window(target, options.look);
    switch (window.connect(error)) {
        case Connection::made: break;
        case Connection::noDisplay: return fail(error, noDisplayStatus);
        // An id from the option and one from the environment both become a givenWindow target, so
        // the place in the options is what tells which source to name.
        case Connection::noWindow:
            return fail(
                std::string(options.place == SaverOptions::Place::givenWindow ? "--window-id" : "XSCREENSAVER_WINDOW") +
                    ": " + error,
                badInputStatus);
    }
    return runPrograms(window, start);
}

int runSaverProgram(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) arguments.emplace_back(argv[index]);
    const int status = runSaverProgram(arguments, std::getenv("XSCREENSAVER_WINDOW"), std::cout, std::cerr);
    // A screensaver daemon takes a screensaver that exits after its SIGTERM as one that failed.
    std::cout.flush();
    // Death by a signal skips the flushing of a normal exit, so the output has to be flushed
    // before this. The status is returned only if this call comes back.
    dieOfEndSignal();
    return status;
}

}  // namespace whirl
