#pragma once
// The window's state, shared by the files that open it, place it, refresh it and read its events.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/break_checking.h"
#include "platform/host/monotonic_clock.h"
#include "platform/host/picture_scaler.h"
#include "platform/host/refresh_schedule.h"
#include "platform/host/segment_pacing.h"
#include "platform/sdl/sdl_bell.h"
#include "platform/sdl/sdl_display_connection.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_wayland_picture.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/sdl_x11_picture.h"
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

inline std::array<std::uint32_t, 16> textureColours() {
    std::array<std::uint32_t, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const RgbColour& c = screenPalette[i];
        colours[i] = 0xFF000000u | std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
    }
    return colours;
}

struct SdlWindow::Impl {
    WindowSettings settings;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    const Screen* surface = nullptr;
    bool videoStarted = false;
    bool displayFailed = false;  // none could be opened, or the one in use went away
    DisplayConnection connection;
    const std::array<std::uint32_t, 16> colours = textureColours();

    KeyTranslator keys;
    std::int64_t lastPresent = 0;
    bool refreshDue = false;
    bool refreshFailureReported = false;
    bool iconSet = false;  // once the first picture is out: nothing to wait for before it

    // Filled or below 640 x 480, and without a graphics card at any size, the scaler draws the
    // picture; `scaledInto` is the image it drew into last.
    std::unique_ptr<PictureScaler> scaler;
    const void* scaledInto = nullptr;
    // Without a graphics card the picture is scaled straight into the window's own image, and only
    // what changed since the last picture is sent: the software renderer's scaling of the whole
    // picture, 60 times a second, costs several times more.
    bool drawsIntoWindowImage = false;
    const SDL_Surface* shownImage = nullptr;
    std::vector<SDL_Rect> sentAreas;
    // On X, the image shared with the server instead, sent without a round trip; a picture due
    // while the last one is still on its way waits for it (the whole window, if so asked).
    X11Picture x11Picture;
    // On Wayland, buffers shared with the compositor, the same way.
    WaylandPicture waylandPicture;
    bool pictureWaiting = false;
    bool wholeWaiting = false;
    // Through the renderer: the picture in `texture`, enlarged by the renderer's logical size and
    // whole-factor scale; or filled or scaled down in `smallImage` at the window's size, copied to
    // `smallTexture` and shown pixel for pixel, without a logical size.
    SDL_Texture* smallTexture = nullptr;
    int smallWidth = 0, smallHeight = 0;
    std::vector<std::uint32_t> smallImage;
    // Enlarged by the renderer, only the rectangle of the surface's changes goes into `texture`,
    // from `textureImage`; `textureHolds` is the texture that holds the whole picture as it
    // stood at the last update (none after the scaler took the changes).
    std::vector<std::uint32_t> textureImage;
    const SDL_Texture* textureHolds = nullptr;
    RowSpans textureChanges{};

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
    bool openWindowImage();
    bool openRenderer(std::string& reason);
    void close();
    Frame frame() const;
    void placeWindow(const Frame& around);
    void checkFrame();
    void refresh();
    void showPicture(bool windowChanged);
    bool refreshWindowImage(bool whole);
    bool sendX11Picture(bool whole);
    void sendWaylandPicture(bool whole);
    // Whether the picture on its way has been taken, where one can be.
    bool pictureTaken() { return x11Picture.ready() || waylandPicture.ready(); }
    bool renderWholeScale(bool whole);
    bool renderScaled(int width, int height, bool whole);
    PictureScaler& scalerFor(const std::array<std::uint32_t, 16>& values, bool& whole);
    void handleEvent(const SDL_Event& event, KeyboardQueue& queue);
    bool awaitEvents(KeyboardQueue& queue, bool watchInput);
    void toggleFullScreen();
    void toggleOwnFullScreen();
};

}  // namespace whirl
