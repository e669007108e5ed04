#include "platform/host/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/host/break_checking.h"

namespace whirl {

bool isTerminal(StandardStream stream) {
    return isatty(stream == StandardStream::input ? STDIN_FILENO : STDOUT_FILENO) == 1;
}

namespace {

bool isNullDevice(int descriptor) {
    struct stat stream {};
    struct stat null {};
    return fstat(descriptor, &stream) == 0 && S_ISCHR(stream.st_mode) && stat("/dev/null", &null) == 0 &&
           S_ISCHR(null.st_mode) && stream.st_rdev == null.st_rdev;
}

bool hasControllingTerminal() {
    const int terminal = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return false;
    close(terminal);
    return true;
}

}  // namespace

bool startedWithoutATerminal() { return isNullDevice(STDIN_FILENO) && !hasControllingTerminal(); }

int readStandardInputByte() {
    unsigned char byte;
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    return got < 0 && errno == EINTR ? inputInterrupted : inputEnded;
}

namespace {

// The standard output is the process's own, and so is the knowledge that its reader has gone.
bool outputClosed = false;

void prepareForClosedOutput() {
    static const bool prepared = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)prepared;
}

void noteWriteFailure() {
    if (errno == EPIPE) outputClosed = true;
    // Otherwise not reported, and tried again with the next bytes.
    std::clearerr(stdout);
}

}  // namespace

void writeStandardOutputBytes(std::string_view bytes) {
    prepareForClosedOutput();
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) noteWriteFailure();
}

void flushStandardOutputBuffer() {
    prepareForClosedOutput();
    if (std::fflush(stdout) != 0) noteWriteFailure();
}

bool standardOutputClosed() { return outputClosed; }

InputWait waitForInputOrDisplay(int displayConnection, int timeoutMilliseconds) {
    pollfd watched[3] = {{STDIN_FILENO, POLLIN, 0}, {displayConnection, POLLIN, 0}, {endSignalDescriptor(), POLLIN, 0}};
    // A negative descriptor is left out by poll itself.
    const int ready = ::poll(watched, 3, timeoutMilliseconds);
    if (ready <= 0) return InputWait::other;
    // The end of the input and a closed descriptor show as well: the read then tells which.
    if (watched[0].revents != 0) return InputWait::input;
    if ((watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return InputWait::displayLost;
    if (watched[1].revents != 0) return InputWait::display;
    return InputWait::other;
}

}  // namespace whirl
