#include "platform/host/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace whirl {

void openNullOnClosedStandardStreams(ClosedStreamStandIn standIn) {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        const bool readable = (descriptor == STDIN_FILENO) == (standIn == ClosedStreamStandIn::usable);
        // The lowest free number is this one, since those before it are open by now.
        const int null = open("/dev/null", readable ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != descriptor) {
            dup2(null, descriptor);
            close(null);
        }
    }
}

bool isTerminal(StandardStream stream) {
    return isatty(stream == StandardStream::input ? STDIN_FILENO : STDOUT_FILENO) == 1;
}

namespace {

bool isNullDevice(int descriptor) {
    struct stat stream {};
    struct stat null {};
    // Compares device numbers rather than paths, so the null device matches under whatever name it
    // was opened.
    return fstat(descriptor, &stream) == 0 && S_ISCHR(stream.st_mode) && stat("/dev/null", &null) == 0 &&
           S_ISCHR(null.st_mode) && stream.st_rdev == null.st_rdev;
}

bool hasControllingTerminal() {
    // This open fails for a process without a controlling terminal, so its success is the answer.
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
    // End of file and read errors other than EINTR both come back as inputEnded.
    return got < 0 && errno == EINTR ? inputInterrupted : inputEnded;
}

namespace {

// The standard output is the process's own, and so is the knowledge that its reader has gone.
bool outputClosed = false;

void prepareForClosedOutput() {
    // The initialiser of the static runs once, so later writes leave the signal's handling alone.
    static const bool prepared = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)prepared;
}

void noteWriteFailure() {
    // errno is tested before another library call can change it.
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

}  // namespace whirl
