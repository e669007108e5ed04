#pragma once
// The window's state, shared by the files that open it, place it, refresh it and read its events.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/break_checking.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/picture_scaler.h"
#include "platform/host/refresh_schedule.h"
#include "platform/host/segment_pacing.h"
#include "platform/sdl/sdl_bell.h"
#include "platform/sdl/sdl_display_connection.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_picture_route.h"
#include "platform/sdl/sdl_window.h"
#include "services/keyboard.h"
#include "services/screen.h"

namespace whirl {

inline constexpr std::int64_t frameWait = 2 * nanosecondsPerSecond;  // for the window manager's frame
// Room for the frame of a window manager that has not told its size yet: a title bar.
inline constexpr int assumedFrameHeight = 32;

struct Frame {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const Frame&) const = default;
};

struct SdlWindow::Impl {
    WindowSettings settings;
    SDL_Window* window = nullptr;
    // SDL's renderer, where the picture goes through one, or where SDL made its software one for
    // a window that then draws into its own image.
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<PictureRoute> route;
    bool throughRenderer = false;
    const Screen* surface = nullptr;
    bool videoStarted = false;
    bool displayFailed = false;  // none could be opened, or the one in use went away
    DisplayConnection connection;

    KeyTranslator keys;
    std::int64_t lastPresent = 0;
    bool refreshDue = false;
    bool refreshFailureReported = false;
    bool iconSet = false;  // once the first picture is out: nothing to wait for before it

    // The scaler draws every picture into the route's image, looking only at what changed; made
    // afresh when the route's pixel values change.
    std::unique_ptr<PictureScaler> scaler;
    // A picture due while the last one is still on its way waits for it (the whole window, if so
    // asked).
    bool pictureWaiting = false;
    bool wholeWaiting = false;

    // Without a window manager the window covers the display itself for full screen.
    bool managed = true;
    bool coversDisplay = false;
    SDL_Rect windowedArea{};
    // The frame the first window was placed for; until the deadline (0 when past) the window
    // manager may still tell another.
    Frame placedFrame;
    std::int64_t frameDeadline = 0;

    SegmentPacer pacer;
    PumpGate pumpGate;
    SdlBell bell;
    BreakChecking breakChecking;

    bool open(const Screen& screen, std::string& reason);
    bool choosePictureRoute(std::string_view driver, std::string& reason);
    void close();
    Frame frame() const;
    void placeWindow(const Frame& around);
    void checkFrame();
    void refresh();
    void showPicture(bool windowChanged);
    void reportRefreshFailure(const std::string& problem);
    // Whether the picture on its way has been taken, where one can be.
    bool pictureTaken() { return route != nullptr && route->ready(); }
    void handleEvent(const SDL_Event& event, KeyboardQueue& queue);
    bool awaitEvents(KeyboardQueue& queue, bool watchInput);
    void toggleFullScreen();
    void toggleOwnFullScreen();
};

}  // namespace whirl
