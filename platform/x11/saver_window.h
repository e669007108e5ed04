#pragma once
// The screensaver's window, drawn with Xlib: a window that a screensaver daemon or a settings
// dialog hands over by its id, the root window, or a window of its own.
//  - Shows the surface whatever the window's size, as platform/host/picture_fit.h places it (whole
//    scales only if so asked) and the PictureScaler draws it, and follows the window's resizes.
//  - A window over several monitors shows one picture on each (as saver_monitors.h finds them),
//    unless it is to span them; each monitor's picture is a program of its own (program i on
//    monitor i, as ProgramDisplay runs them), or program 0's on every monitor when mirrored.
//  - Each program's picture is refreshed from its own thread at most 60 times a second, only the
//    rows that changed: the pacing holds its drawing to 10,000 segments a second times the speed,
//    in steps of one picture, and after each step the events are read and the picture refreshed.
//    One lock keeps the programs' turns at the connection apart.
//  - Reads no keys and no standard input. The program's text output (a run-time error report, the
//    only text it can have) goes to standard output instead of the screen.
//  - SIGTERM, SIGINT, SIGHUP, the window's destruction and (for its own window) a request of the
//    window manager to close it end the programs as Esc does, within a pass of the drawing.
//  - With the frame rate shown, each program's stands in the top left corner of its first
//    picture's monitor (the window's corner for one picture), over the picture.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/host/picture_fit.h"
#include "platform/host/program_display.h"
#include "services/platform.h"

namespace whirl {

struct SaverTarget {
    enum class Kind { ownWindow, rootWindow, givenWindow };
    Kind kind = Kind::ownWindow;
    unsigned long window = 0;  // the X window id, for givenWindow
};

enum class Connection { made, noDisplay, noWindow };

// How the window shows the program.
struct SaverLook {
    bool showFrameRate = false;
    bool spanMonitors = false;  // one picture across all the monitors instead of one on each
    bool mirror = false;        // one program on every monitor instead of one each
    int speed = 1;              // the drawing's pace as a multiple of 10,000 segments a second
    PictureScales scales = PictureScales::fitting;
};

// The window is program 0's platform too.
class SaverWindow : public Platform, public ProgramDisplay {
public:
    explicit SaverWindow(SaverTarget target, SaverLook look = {});
    ~SaverWindow() override;
    SaverWindow(const SaverWindow&) = delete;
    SaverWindow& operator=(const SaverWindow&) = delete;

    // Connects to the display that DISPLAY names and finds the window (or makes its own); what
    // failed, with the reason, otherwise. openDisplay connects when this has not been done.
    Connection connect(std::string& reason);

    // The time of day that program 0's start-up reads (program i's is i seconds on); the real
    // local time when empty.
    std::function<TimeOfDay()> clock;
    // Called after every completed frame of program 0.
    std::function<void()> onFrameCompleted;
    // Shows program 0's surface now and waits until the server has drawn it.
    void showNow();
    // Ends the programs at their next look at the keyboard, as SIGTERM does.
    void requestEnd() { endPrograms(); }
    // The window drawn into, once connected.
    unsigned long windowId() const;
    // How many programs the window's pictures take now.
    int programsWanted() const;

    Platform& program(int index) override;
    int serve(int running) override;
    void endPrograms() override;

    bool openDisplay(const Screen& screen, std::string& reason) override;
    void closeDisplay() override;
    void pumpEvents(KeyboardQueue& queue) override;
    void waitForKey(KeyboardQueue& queue) override;
    void pace(int segments) override;
    void frameCompleted() override;
    void soundBell() override {}
    TimeOfDay timeOfDay() override;
    bool isConsole(StandardStream stream) override { return stream == StandardStream::input; }
    void writeStandardOutput(std::string_view bytes) override;
    void flushStandardOutput() override;
    void disableBreakChecking() override;
    void restoreBreakChecking() override;

private:
    class Companion;
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace whirl
