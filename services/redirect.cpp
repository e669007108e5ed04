#include "services/redirect.h"

#include <string_view>

#include "services/lifecycle.h"
#include "services/platform.h"
#include "services/services.h"

namespace whirl {

int readInputByte(Services& services) {
    // Whatever is waiting on standard output is shown before the program blocks for input.
    flushOutput(services);
    for (;;) {
        const int got = services.platform.waitForStandardInput(services.keyboard);
        if (got != inputInterrupted) return got;
        // A request to end (SIGTERM, SIGHUP, the window closed) interrupts the wait and ends the run
        // as Esc does.
        services.platform.pumpEvents(services.keyboard);
        if (services.keyboard.endRequested) endProgram(services);
    }
}

namespace {
void endWhenOutputClosed(Services& services) {
    if (services.platform.standardOutputClosed() && services.lifecycle.ending == Ending::none) endProgram(services);
}
}  // namespace

void writeOutputByte(Services& services, std::uint8_t byte) {
    const char written = static_cast<char>(byte);
    services.platform.writeStandardOutput(std::string_view(&written, 1));
    ++services.redirect.outputColumn;
    endWhenOutputClosed(services);
}

void writeOutputLineEnd(Services& services) {
    services.platform.writeStandardOutput("\r\n");
    services.redirect.outputColumn = 1;
    endWhenOutputClosed(services);
}

void flushOutput(Services& services) {
    services.platform.flushStandardOutput();
    endWhenOutputClosed(services);
}

}  // namespace whirl
