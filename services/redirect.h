#pragma once
// Standard input and output when they are not the console: bytes act as keys, and printed text
// is written as bytes (each line end as 13, 10) instead of being painted.
#include <cstdint>

namespace whirl {

struct Services;

struct RedirectState {
    int outputColumn = 1;  // bytes written since the last line end, plus one
};

// One byte from standard input, waiting until there is one; inputEnded (-1) when the input is
// exhausted.
// A request to end that arrives during the wait (a signal, the window closed) ends the run as Esc
// does.
int readInputByte(Services& services);

// Written through the platform's buffer; a failed write is not reported. An output closed for
// good (its reader gone) ends the run as Esc does, unless it is already ending.
void writeOutputByte(Services& services, std::uint8_t byte);
void writeOutputLineEnd(Services& services);
void flushOutput(Services& services);

}  // namespace whirl
