#pragma once
// The screensaver's window, drawn with Xlib: a window that a screensaver daemon or a settings
// dialog hands over by its id, the root window, or a window of its own.
//  - Shows the surface whatever the window's size, as platform/host/picture_fit.h places it (whole
//    scales only if so asked) and the PictureScaler draws it, and follows the window's resizes. A window over several monitors shows one picture on each (as
//    saver_monitors.h finds them), unless it is to span them. The picture is refreshed from the program's own thread at
//    most 60 times a second, only the rows that changed: the pacing holds the drawing to 10,000
//    segments a second times the speed, in steps of one picture, and after each step the events
//    are read and the picture refreshed.
//  - Reads no keys and no standard input. The program's text output (a run-time error report, the
//    only text it can have) goes to standard output instead of the screen.
//  - SIGTERM, SIGINT, SIGHUP, the window's destruction and (for its own window) a request of the
//    window manager to close it end the program as Esc does, within a pass of the drawing.
//  - With the frame rate shown, it stands in the window's top left corner, over the picture.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/host/picture_fit.h"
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
    int speed = 1;              // the drawing's pace as a multiple of 10,000 segments a second
    PictureScales scales = PictureScales::fitting;
};

class SaverWindow : public Platform {
public:
    explicit SaverWindow(SaverTarget target, SaverLook look = {});
    ~SaverWindow() override;
    SaverWindow(const SaverWindow&) = delete;
    SaverWindow& operator=(const SaverWindow&) = delete;

    // Connects to the display that DISPLAY names and finds the window (or makes its own); what
    // failed, with the reason, otherwise. openDisplay connects when this has not been done.
    Connection connect(std::string& reason);

    // The time of day that start-up reads; the real local time when empty.
    std::function<TimeOfDay()> clock;
    // Called after every completed frame.
    std::function<void()> onFrameCompleted;
    // Shows the surface now and waits until the server has drawn it.
    void showNow();
    // Ends the program at its next look at the keyboard, as SIGTERM does.
    void requestEnd() { endAsked = true; }
    // The window drawn into, once connected.
    unsigned long windowId() const;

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
    struct Impl;
    std::unique_ptr<Impl> impl;
    bool endAsked = false;
};

}  // namespace whirl
