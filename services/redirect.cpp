#include "services/redirect.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include "services/lifecycle.h"
#include "services/platform.h"
#include "services/services.h"

namespace whirl {

int readInputByte(Services& services) {
    // Whatever is waiting on standard output is shown before the program blocks for input.
    flushOutput();
    unsigned char byte;
    for (;;) {
        ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) {
            // A request to end (SIGTERM, SIGHUP) interrupts the wait and ends the run as Esc does.
            services.platform.pumpEvents(services.keyboard);
            if (services.keyboard.endRequested) endProgram(services);
            continue;
        }
        return -1;
    }
}

void writeOutputByte(Services& services, std::uint8_t byte) {
    std::fputc(byte, stdout);
    ++services.redirect.outputColumn;
}

void writeOutputLineEnd(Services& services) {
    std::fputc(13, stdout);
    std::fputc(10, stdout);
    services.redirect.outputColumn = 1;
}

void flushOutput() { std::fflush(stdout); }

}  // namespace whirl
