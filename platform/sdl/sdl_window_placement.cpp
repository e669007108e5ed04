#include <cstdio>

#include "platform/sdl/sdl_window_impl.h"

namespace whirl {

// The frame the window manager puts around the window, or a guess while it has not told.
Frame SdlWindow::Impl::frame() const {
    if (!managed) return {};
    Frame known;
    if (SDL_GetWindowBordersSize(window, &known.top, &known.left, &known.bottom, &known.right) == 0 && known != Frame{})
        return known;
    return {assumedFrameHeight, 0, 0, 0};
}

// Sizes the window to the largest whole factor at which it, with its frame, fits the usable
// desktop, and centres it there.
void SdlWindow::Impl::placeWindow(const Frame& around) {
    const int found = SDL_GetWindowDisplayIndex(window);
    const int display = found < 0 ? 0 : found;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
    const int roomAcross = usable.w - around.left - around.right, roomDown = usable.h - around.top - around.bottom;
    const int scale = std::max(1, std::min(roomAcross / screenWidth, roomDown / screenHeight));
    const int width = screenWidth * scale, height = screenHeight * scale;
    SDL_SetWindowSize(window, width, height);
    // Computed here: SDL would centre by the size from before the change.
    SDL_SetWindowPosition(window, usable.x + around.left + std::max(0, (roomAcross - width) / 2),
                          usable.y + around.top + std::max(0, (roomDown - height) / 2));
}

// Places the first window again when the window manager has told a frame other than the one it
// was placed for; never after the user may have moved it, nor in full screen.
void SdlWindow::Impl::checkFrame() {
    if (frameDeadline == 0) return;
    if (monotonicNow() > frameDeadline || coversDisplay || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0) {
        frameDeadline = 0;
        return;
    }
    const Frame known = frame();
    if (known == placedFrame) return;
    placedFrame = known;
    placeWindow(known);
    frameDeadline = 0;
}

void SdlWindow::Impl::toggleFullScreen() {
    if (!managed) {
        toggleOwnFullScreen();
        return;
    }
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        std::fprintf(stderr, "whirl: cannot switch full screen %s: %s\n", full ? "off" : "on", SDL_GetError());
        return;
    }
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    refreshDue = true;
}

// Nobody answers SDL's request for full screen, and SDL would take the window for the size of the
// display while it stays as it was: the window covers the display itself, and goes back after.
void SdlWindow::Impl::toggleOwnFullScreen() {
    if (!coversDisplay) {
        const int found = SDL_GetWindowDisplayIndex(window);
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(found < 0 ? 0 : found, &display) != 0) {
            std::fprintf(stderr, "whirl: cannot switch full screen on: %s\n", SDL_GetError());
            return;
        }
        SDL_GetWindowPosition(window, &windowedArea.x, &windowedArea.y);
        SDL_GetWindowSize(window, &windowedArea.w, &windowedArea.h);
        SDL_SetWindowPosition(window, display.x, display.y);
        SDL_SetWindowSize(window, display.w, display.h);
        SDL_RaiseWindow(window);
    } else {
        SDL_SetWindowSize(window, windowedArea.w, windowedArea.h);
        SDL_SetWindowPosition(window, windowedArea.x, windowedArea.y);
    }
    coversDisplay = !coversDisplay;
    SDL_ShowCursor(coversDisplay ? SDL_DISABLE : SDL_ENABLE);
    refreshDue = true;
}
}  // namespace whirl
