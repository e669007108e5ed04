#pragma once
// A desktop of its own for the end-to-end tests: a virtual X server on a free display number,
// an optional tiny window manager, and what a person does and sees there (typing, closing the
// window, looking at the screen).
//  - Pictures are read from the server's frame buffer, the root window, as 0xRRGGBB.
//  - Keys are typed with xdotool through the server's test extension, as from a keyboard, into
//    the window that has the input focus.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;
union _XEvent;

namespace whirl::e2e {

using WindowId = unsigned long;  // an X window

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Area&) const = default;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Starts the server with one screen of the size given; false with the reason when it cannot.
    bool start(int width, int height, std::string& reason);
    // A screen of two monitors side by side, each of the size given: Xephyr with two Xinerama
    // heads, shown on an Xvfb of its own (XRandR lists one monitor there).
    bool startWithTwoHeads(int headWidth, int headHeight, std::string& reason);
    // Kills the server at once, as when a display goes away under its clients (no window manager
    // of the tests may be running on it).
    void killServer();

    const std::string& name() const { return displayName; }  // as for DISPLAY, e.g. ":3"
    int width() const { return screenWidthInPixels; }
    int height() const { return screenHeightInPixels; }

    // The first viewable top-level window with this title, waiting up to the limit.
    std::optional<WindowId> waitForWindow(const std::string& title, std::chrono::milliseconds limit) const;
    // Whether any top-level window, viewable or not, has this title.
    bool hasWindow(const std::string& title) const;
    std::optional<Area> areaOf(WindowId window) const;
    // A window's property of 32-bit items (CARDINAL), as xprop shows it; empty when it has none.
    std::vector<unsigned long> cardinalsOf(WindowId window, const std::string& property) const;

    Picture grab() const;

    // Gives the window the input focus and types the keys (xdotool key names, e.g. "alt+Return").
    bool typeKeys(WindowId window, const std::vector<std::string>& keys) const;
    // Types the keys into whatever has the focus.
    bool typeKeys(const std::vector<std::string>& keys) const;
    // What a window manager sends when the user closes the window.
    void askToClose(WindowId window) const;

    // What a person does through a window manager, or one that ignores the window's wishes does
    // by itself (a tiling one): a new size; minimising (to a window manager that takes it) and
    // restoring; the focus to another window and back; full screen asked of the window manager.
    void resize(WindowId window, int width, int height) const;
    void minimise(WindowId window) const;
    void restore(WindowId window) const;
    void focusElsewhere() const;
    void focus(WindowId window) const;
    void askForFullScreen(WindowId window) const;  // toggles

private:
    // The command without the display options, which are added; DISPLAY for a nested server.
    bool startServer(std::vector<std::string> command, const std::string& hostDisplay, std::string& reason);

    pid_t serverPid = -1;
    std::unique_ptr<VirtualDisplay> host;  // the server that a nested one shows in
    std::string displayName;
    _XDisplay* x = nullptr;
    int screenWidthInPixels = 0, screenHeightInPixels = 0;
};

// What the window manager adds to the desktop: a frame around each window (told through the
// frame extents, as a decorating window manager does; nothing is drawn) and a usable area that
// leaves out its panels.
struct Decorations {
    int top = 0, left = 0, bottom = 0, right = 0;  // the frame
    std::optional<Area> usableArea;                // the whole screen when not given
};

// Just enough of a window manager: maps and places windows as they ask, framing them as the
// decorations say; answers the request for the full-screen state by covering the whole screen
// and back, and minimises a window that asks for it until it is mapped again.
class TinyWindowManager {
public:
    TinyWindowManager() = default;
    ~TinyWindowManager();
    TinyWindowManager(const TinyWindowManager&) = delete;
    TinyWindowManager& operator=(const TinyWindowManager&) = delete;

    // To be started before the program, which looks for a window manager when it starts.
    bool start(const std::string& displayName, std::string& reason, const Decorations& decorations = {});

private:
    void run();
    void handle(_XEvent& event);
    void setFullScreen(WindowId window, bool on);
    void setState(WindowId window, long state);

    _XDisplay* x = nullptr;
    Decorations frame;
    WindowId checkWindow = 0;
    std::thread worker;
    std::atomic<bool> stopping{false};
    struct Saved {
        WindowId window;
        Area area;
    };
    std::vector<Saved> savedAreas;
    std::vector<WindowId> framedWindows;
};

}  // namespace whirl::e2e
