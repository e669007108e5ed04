/*
 * Wraps the process's standard input and output: single bytes are read straight from the
 * descriptor, while output gathers in stdio's buffer until it is flushed.
 */
#include "platform/standard_streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace whirl {

bool isTerminal(StandardStream stream) {
    return isatty(stream == StandardStream::input ? STDIN_FILENO : STDOUT_FILENO) == 1;
}

int readStandardInputByte() {
    unsigned char byte;
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    // A signal that broke off the read is told apart from the end; other errors count as the end.
    return got < 0 && errno == EINTR ? inputInterrupted : inputEnded;
}

void writeStandardOutputBytes(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

void flushStandardOutputBuffer() { std::fflush(stdout); }

}  // namespace whirl
