#pragma once
// Which SDL video driver and renderer the window uses.
//  - A driver that shows nothing (offscreen, dummy, evdev) counts only when SDL_VIDEODRIVER names it.
//  - With a graphics card the accelerated renderer; without one SDL's software renderer, so that
//    OpenGL (a rasteriser on the processor there) is never loaded. A renderer the user names
//    through SDL_HINT_RENDER_DRIVER is taken as it comes.
#include <string_view>

struct SDL_Window;
struct SDL_Renderer;

namespace whirl {

bool showsNothing(std::string_view driver);
bool namedByUser(std::string_view driver);
SDL_Renderer* createRenderer(SDL_Window* window);
// The hints the window sets before SDL's video starts.
void prepareHints();

}  // namespace whirl
