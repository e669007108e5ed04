#pragma once
// What the program needs from the machine it runs on. The program owns this interface; one folder
// of platform/ per binding implements it: the SDL window (platform/sdl), the screensaver's Xlib
// window (platform/x11), the terminal (platform/terminal), the browser page (platform/web) and the
// in-memory display of the headless runner and the tests (platform/memory); platform/host holds
// what the host-process bindings share. Nothing here knows SDL, Xlib, the terminal or the browser.
#include <string>
#include <string_view>

namespace whirl {

struct Screen;
class KeyboardQueue;

struct TimeOfDay {
    int hours = 0;       // 0..23
    int minutes = 0;     // 0..59
    int seconds = 0;     // 0..59
    int hundredths = 0;  // 0..99
};

enum class StandardStream { input, output };

// What reading standard input can give besides a byte (0..255).
constexpr int inputEnded = -1;        // exhausted, or unreadable
constexpr int inputInterrupted = -2;  // a signal cut the wait short; a request to end may have come

class Platform {
public:
    virtual ~Platform() = default;

    // Starts showing the surface; it is read (never written) from now on until closeDisplay.
    // Returns false, with the reason, when no display can show it.
    virtual bool openDisplay(const Screen& surface, std::string& reason) = 0;
    // Gives the display back as it was before openDisplay. Safe to call when it is not open.
    virtual void closeDisplay() = 0;
    // Whether the host could give no display at all, or lost the one in use. The run still ends
    // through its ending, report included, but with exit status 1, so that whoever started the
    // program can tell that it failed.
    virtual bool displayFailed() const { return false; }

    // Moves waiting key presses into the queue and refreshes the picture when it is due.
    // Never waits. Called at every key poll, so it must be cheap.
    virtual void pumpEvents(KeyboardQueue& queue) = 0;
    // Sleeps until the queue holds a key or an end is requested, keeping the picture fresh.
    virtual void waitForKey(KeyboardQueue& queue) = 0;

    // The program edits a line of input from its first prompt until a number is accepted (or the
    // program ends): a binding whose keyboard is on the screen keeps it shown for all that time,
    // not only while a key is awaited, since the keys may all have been typed before.
    virtual void lineInputStarted() {}
    virtual void lineInputEnded() {}

    // The frame loop has drawn (or, in the trace modes, walked) this many more segments.
    virtual void pace(int segments) = 0;
    // A frame has completed: its drift and trace point have been done.
    virtual void frameCompleted() = 0;

    virtual void soundBell() = 0;
    virtual TimeOfDay timeOfDay() = 0;

    // The standard streams. The program reads and writes one only while it is not the console;
    // a binding without standard streams keeps these defaults: both are always the console.
    virtual bool isConsole(StandardStream) { return true; }
    // One byte, waiting until there is one; or inputEnded, or inputInterrupted.
    virtual int readStandardInput() { return inputEnded; }
    // The same, for a binding with a display of its own: while it waits, the display's events go
    // on into the queue, and a request to end (the window closed) cuts the wait short with
    // inputInterrupted; a lost display ends the run at once.
    virtual int waitForStandardInput(KeyboardQueue&) { return readStandardInput(); }
    // Through a buffer; a failed write is not reported.
    virtual void writeStandardOutput(std::string_view) {}
    virtual void flushStandardOutput() {}
    // Whether a write found the output closed for good (a pipe whose reader has gone); the run
    // then ends as at the end of standard input.
    virtual bool standardOutputClosed() { return false; }

    // Break checking: Ctrl+C in the starting terminal must not stop the program, while an
    // orderly request to end (SIGTERM, SIGHUP) ends it as Esc does.
    virtual void disableBreakChecking() = 0;
    virtual void restoreBreakChecking() = 0;
};

}  // namespace whirl
