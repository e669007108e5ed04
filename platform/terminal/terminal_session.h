#pragma once
// The terminal taken over for the picture, and given back as it was.
//  - Taking over: raw mode (no echo, no line editing, no signals from Ctrl+C or Ctrl+Z, no
//    flow control, no output processing), the alternate screen, the cursor hidden, no line wrap.
//  - Giving back: whatever picture sequence was cut off is ended, then the cursor, the wrap,
//    the colours and the main screen come back and the terminal's modes are set as they were.
//    It happens at every ending: the orderly one (closeDisplay), exit() and a crash-like signal
//    (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), after which the signal takes its course.
//  - Only one session is open at a time; what the signal handlers use is set up beforehand and
//    written with write(2) and tcsetattr(3), which are safe in a handler.
#include <termios.h>

#include <string_view>

namespace whirl {

class TerminalSession {
public:
    // Takes over the terminal of `input` (when it is one) and writes to `output`.
    void open(int input, int output);
    // What is written first when the terminal is given back (removing a kitty image, say).
    void leaveWith(std::string_view leaving);
    // Idempotent.
    void close();
    bool isOpen() const { return opened; }
    bool rawMode() const { return raw; }

private:
    bool opened = false;
    bool raw = false;
};

}  // namespace whirl
