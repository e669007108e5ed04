#pragma once
// Whether a window manager looks after the window. Without one (a bare X server) nobody draws a
// frame or answers a request for full screen, so the window does both jobs itself.
//  - On X11: whether a window manager of the common conventions has marked the root window.
//  - Other video drivers always have one (Wayland's compositor) or need none.
struct SDL_Window;

namespace whirl {

bool hasWindowManager(SDL_Window* window);

}  // namespace whirl
