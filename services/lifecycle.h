#pragma once
// Start-up, the endings and the run-time error report.
//  - Every ending goes through finishRun, which gives the display back, restores the host's
//    settings and ends the run with exit status 0 by throwing ProgramExit to the process entry;
//    with status 1 when the host could give no display at all or lost it (the report stays).
//  - A report is: line end, message, " in ", "module ", "WHIRL   ", " at address ", the call
//    site as XXXX:XXXX, line end; then, only with both standard streams on the console,
//    "Hit any key to return to system" and a wait for one new key.
#include <functional>
#include <string_view>

#include "services/run_time_error.h"

namespace whirl {

struct Services;
struct DrawingState;

// Thrown by finishRun; the process entry returns its status.
struct ProgramExit {
    int status = 0;
};

constexpr int displayFailedStatus = 1;

constexpr std::string_view moduleName = "WHIRL   ";
constexpr std::string_view hitAnyKeyText = "Hit any key to return to system";
constexpr std::string_view breakText = "*Break*";

// The message of an error number, "Unprintable error" for numbers without one.
std::string_view errorMessage(int number);

// What start-up continues with: the pattern engine's entry (or the screensaver's), handed its own
// state. It ends the run through one of the endings below; should it return, the run ends as Esc
// ends it.
using ProgramBody = std::function<void(DrawingState& state, Services& services)>;

// Fixes the numeric environment, records the console flags, switches break checking off and
// continues with the body. Never returns: it ends by ProgramExit.
[[noreturn]] void startUp(Services& services, DrawingState& state, const ProgramBody& body);

// startUp, with the ending caught: the exit status of the run.
int runProgram(Services& services, DrawingState& state, const ProgramBody& body);

[[noreturn]] void endProgram(Services& services);
[[noreturn]] void raiseRunTimeError(Services& services, int number, CallSite site);
[[noreturn]] void breakProgram(Services& services);
[[noreturn]] void finishRun(Services& services);

}  // namespace whirl
