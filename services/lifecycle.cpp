/*
 * Runs the program body between one start-up and one ending, with exceptions carrying control back
 * to runProgram. An ending records its kind and a pending error in services.lifecycle, writes any
 * text it has, and calls finishRun, which throws ProgramExit. Run-time errors and failed
 * allocations that escape the body are caught in startUp and become a report first.
 */
#include "services/lifecycle.h"

#include <new>

#include "services/console.h"
#include "services/numeric.h"
#include "services/platform.h"
#include "services/services.h"

namespace whirl {

namespace {
// Not zero, so the final key wait in finishRun follows a break as it follows an error.
constexpr int breakMarker = -1;
constexpr long pauseIterations = 200L * 1000L;
// Where a failed allocation of text storage is reported: the location it has always had,
// whatever moves in this file.
const CallSite failedAllocationSite = callSiteAt("lifecycle.cpp", 49);

// The mask keeps the low four bits, so callers only shift: 0x1A2B >> 8 is 0x1A, which gives 'A'.
char hexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xFu]; }
}  // namespace

std::string_view errorMessage(int number) {
    switch (number) {
        case illegalFunctionCall: return "Illegal function call";
        case overflowError: return "Overflow";
        case outOfMemory: return "Out of memory";
        case divisionByZero: return "Division by zero";
        case inputPastEndOfFile: return "Input past end of file";
        default: return "Unprintable error";
    }
}

void startUp(Services& services, DrawingState& state, const ProgramBody& body) {
    establishNumericEnvironment();
    services.flags.consoleInput = services.platform.isConsole(StandardStream::input);
    services.flags.consoleOutput = services.platform.isConsole(StandardStream::output);
    services.platform.disableBreakChecking();
    establishNumericEnvironment();
    try {
        body(state, services);
        // A body that comes back ends the run as Esc does.
        endProgram(services);
    } catch (const RunTimeError& error) {
        // The ProgramExit that ends the report leaves startUp from here, because an exception
        // thrown in a handler is not offered to the other handlers of the same try.
        raiseRunTimeError(services, error.errorNumber, error.site);
    } catch (const std::bad_alloc&) {
        raiseRunTimeError(services, outOfMemory, failedAllocationSite);
    }
}

int runProgram(Services& services, DrawingState& state, const ProgramBody& body) {
    try {
        startUp(services, state, body);
    } catch (const ProgramExit& exit) {
        return exit.status;
    }
}

void endProgram(Services& services) {
    // Zero makes finishRun skip the pause and the key wait.
    services.lifecycle.pendingError = 0;
    services.lifecycle.ending = Ending::esc;
    finishRun(services);
}

void raiseRunTimeError(Services& services, int number, CallSite site) {
    services.lifecycle.pendingError = number;
    services.lifecycle.ending = Ending::error;
    establishNumericEnvironment();
    // Without a screen there is nowhere to paint the report, so it goes out as bytes.
    if (!services.screen.open) services.flags.consoleOutput = false;
    // Four digits for each half, high digit first: block 0x1A2B and offset 0x0031 give
    // "1A2B:0031". The final 0 ends the text for writeText, which is given no length.
    char location[10] = {hexDigit(site.block >> 12u),
                         hexDigit(site.block >> 8u),
                         hexDigit(site.block >> 4u),
                         hexDigit(site.block),
                         ':',
                         hexDigit(site.offset >> 12u),
                         hexDigit(site.offset >> 8u),
                         hexDigit(site.offset >> 4u),
                         hexDigit(site.offset),
                         0};
    newLine(services);
    writeText(services, errorMessage(number));
    writeText(services, " in ");
    writeText(services, "module ");
    writeText(services, moduleName);
    writeText(services, " at address ");
    writeText(services, location);
    newLine(services);
    finishRun(services);
}

void breakProgram(Services& services) {
    discardWaitingKeys(services);
    services.lifecycle.pendingError = breakMarker;
    services.lifecycle.ending = Ending::breakExit;
    writeText(services, breakText);
    finishRun(services);
}

void finishRun(Services& services) {
    if (services.lifecycle.pendingError != 0 && services.flags.consoleInput && services.flags.consoleOutput) {
        newLine(services);
        writeText(services, hitAnyKeyText);
        // The volatile counter forces all 200,000 steps to be carried out; without it the empty
        // loop could be removed.
        for (volatile long i = 0; i < pauseIterations;) {
            i = i + 1;
        }
        // Presses made before or during the pause are dropped, so an old key cannot dismiss the
        // message. If an end was requested, the wait below returns at once.
        discardWaitingKeys(services);
        waitForKeyPress(services);
        newLine(services);
    }
    services.platform.closeDisplay();
    services.platform.restoreBreakChecking();
    // The throw leaves this function for good, so pending output has to be flushed before it.
    flushOutput(services);
    throw ProgramExit{services.platform.displayFailed() ? displayFailedStatus : 0};
}

}  // namespace whirl
