/*
 * Looks for the window manager's mark on the X root window, and answers true where SDL cannot tell
 * or the driver is not X11.
 */
#include "platform/sdl/sdl_window_manager.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace whirl {

bool hasWindowManager(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return true;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    // Looked up without creating it: None means that no client has ever named this atom, so
    // nothing can be marked.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    // Success also comes back for an absent property, so type and count decide.
    const bool marked = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                           &format, &count, &remaining, &value) == Success &&
                        type == XA_WINDOW && count == 1;
    if (value != nullptr) XFree(value);
    return marked;
#else
    return true;
#endif
}

}  // namespace whirl
