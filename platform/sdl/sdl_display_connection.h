#pragma once
// Whether the window's connection to its display is gone (the Wayland compositor ended or
// crashed). SDL then asks the program to quit as if the user had, so the window tells the two
// apart here. X11 needs no such test: Xlib ends the process itself when its server goes.
struct SDL_Window;

namespace whirl {

bool displayConnectionLost(SDL_Window* window);

}  // namespace whirl
