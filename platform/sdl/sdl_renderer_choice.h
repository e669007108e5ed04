#pragma once
// Which SDL video driver and renderer the window uses.
//  - In a Wayland session (WAYLAND_DISPLAY set) SDL's Wayland driver first and X11 second, unless
//    SDL_VIDEODRIVER says otherwise; when neither starts, whatever else SDL finds.
//  - A driver that shows nothing (offscreen, dummy, evdev) counts only when SDL_VIDEODRIVER names it.
//  - With a graphics card the accelerated renderer; without one no renderer at all on X (the
//    window draws into an image of its own) and on Wayland (buffers shared with the compositor),
//    else SDL's software renderer, so that OpenGL (a rasteriser on the processor there) draws
//    nothing. A renderer the user names through SDL_HINT_RENDER_DRIVER is taken as it comes. Where
//    the driver gives the window no image of its own (Wayland) and the compositor's shared memory
//    cannot be had, OpenGL is the only way even without a graphics card.
//  - The window's application id (Wayland) and class (X11) is the desktop entry's name.
#include <string_view>

struct SDL_Window;
struct SDL_Renderer;

namespace whirl {

// The name of the desktop entry, desktop/whirl.desktop, by which the desktop finds the icon.
inline constexpr const char* applicationId = "whirl";

bool showsNothing(std::string_view driver);
bool namedByUser(std::string_view driver);
// Whether the picture is drawn on the processor: no graphics card, and no renderer named.
bool drawsOnTheProcessor();
SDL_Renderer* createRenderer(SDL_Window* window);
// The hints the window sets before SDL's video starts.
void prepareHints();
// SDL_InitSubSystem for the video, in the order above; 0 when it started.
int startVideo();

}  // namespace whirl
