/*
 * Finds the X11 or Wayland connection beneath an SDL window and brackets each sleep on its
 * descriptor. After attach, a wait calls prepareSleep, sleeps as its result allows and then calls
 * endSleep, which withdraws the Wayland read announced before. With neither system found, the
 * descriptor stays -1 and prepareSleep returns untilWoken.
 */
#include "platform/sdl/sdl_display_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cerrno>

#if defined(SDL_VIDEO_DRIVER_WAYLAND)
#include <wayland-client-core.h>
#endif
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace whirl {

namespace {

bool windowSystemOf(SDL_Window* window, SDL_SysWMinfo& info) {
    if (window == nullptr) return false;
    // SDL reads the caller's version from this structure, so it is filled in before the call.
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE;
}

}  // namespace

bool displayConnectionLost(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!windowSystemOf(window, info)) return false;
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    // A connection that failed keeps its error for good.
    if (info.subsystem == SDL_SYSWM_WAYLAND) return wl_display_get_error(info.info.wl.display) != 0;
#endif
    return false;
}

void DisplayConnection::attach(SDL_Window* window) {
    detach();
    SDL_SysWMinfo info;
    if (!windowSystemOf(window, info)) return;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
        x11 = info.info.x11.display;
        connection = ConnectionNumber(info.info.x11.display);
    }
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (info.subsystem == SDL_SYSWM_WAYLAND) {
        wayland = info.info.wl.display;
        connection = wl_display_get_fd(info.info.wl.display);
    }
#endif
}

void DisplayConnection::detach() {
    // Comes before the pointers are cleared, since cancelling a prepared read needs the Wayland
    // display, which must still exist here.
    endSleep();
    connection = -1;
    x11 = wayland = nullptr;
}

DisplayConnection::Sleep DisplayConnection::prepareSleep() {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (x11 != nullptr) {
        auto* display = static_cast<Display*>(x11);
        XFlush(display);
        // QueuedAlready counts only what Xlib has already read in; events still on the socket wake
        // the sleep themselves.
        return XEventsQueued(display, QueuedAlready) == 0 ? Sleep::untilWoken : Sleep::none;
    }
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (wayland != nullptr) {
        auto* display = static_cast<wl_display*>(wayland);
        // Refused while the default queue holds events that are not dispatched yet.
        if (wl_display_prepare_read(display) != 0) return Sleep::none;
        // Set before the flush, so that endSleep cancels the read whatever the flush returns.
        reading = true;
        // A broken connection shows in the sleep itself.
        return wl_display_flush(display) < 0 && errno == EAGAIN ? Sleep::brief : Sleep::untilWoken;
    }
#endif
    return Sleep::untilWoken;
}

void DisplayConnection::endSleep() {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (reading) wl_display_cancel_read(static_cast<wl_display*>(wayland));
#endif
    // Cleared so that another call, such as the one in detach, does not cancel the same read
    // twice.
    reading = false;
}

}  // namespace whirl
