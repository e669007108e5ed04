#pragma once
// The window's connection to its display.
//  - Whether it is gone (the Wayland compositor ended or crashed). SDL then asks the program to
//    quit as if the user had, so the window tells the two apart here. X11 needs no such test:
//    Xlib ends the process itself when its server goes.
//  - Its descriptor, for a wait that must also wake for the window's events and the display's
//    loss: the X server's socket or the compositor's; -1 where SDL does not tell, and a wait then
//    looks at the events every so often instead.
struct SDL_Window;

namespace whirl {

bool displayConnectionLost(SDL_Window* window);
int displayConnectionOf(SDL_Window* window);

}  // namespace whirl
