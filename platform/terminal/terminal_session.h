#pragma once
// The terminal taken over for the picture, and given back as it was.
//  - Taking over: raw mode (no echo, no line editing, no signals from Ctrl+C or Ctrl+Z, no
//    flow control, no output processing), the alternate screen, the cursor hidden, no line wrap.
//  - Giving back: the terminal's modes are set as they were, then the rest of what was being
//    sent (or an ST where a picture sequence was cut off and nothing more is sent), what the
//    picture leaves with (leaveWith), and the cursor, the wrap, the colours and the main screen
//    come back. The modes come first and the rest is written without blocking, for at most a
//    second: a terminal that takes no more (a reader that stopped, a frozen link) gets its
//    modes back all the same and does not hold the program.
//    It happens at every ending: the orderly one (closeDisplay), exit() and a crash-like signal
//    (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), after which the signal takes its course.
//  - Only one session is open at a time; what the signal handlers use is set up beforehand and
//    written with tcsetattr(3), poll(2) and write(2), which are safe in a handler.
#include <termios.h>

#include <string_view>

namespace whirl {

class TerminalSession {
public:
    // Takes over the terminal of `input` (when it is one) and writes to `output`.
    void open(int input, int output);
    // The output as a descriptor of the session's own that does not block, so that not blocking
    // stays the session's (the shell shares the other); `output` itself where none can be had.
    int writer() const;
    // What is written first when the terminal is given back (removing a kitty image, say).
    void leaveWith(std::string_view leaving);
    // Whether the output stopped in the middle of a sequence (a write taken only in part).
    void noteCutOff(bool cut);
    // Gives the terminal back, writing `unfinished` (the rest of what was being sent) first.
    // Idempotent.
    void close(std::string_view unfinished = {});
    bool isOpen() const { return opened; }
    bool rawMode() const { return raw; }

private:
    bool opened = false;
    bool raw = false;
};

}  // namespace whirl
