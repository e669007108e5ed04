#pragma once
// The way the window's picture goes to the screen, one of four, chosen once when the window
// opens (sdl_window.cpp says which when):
//  - buffers shared with the Wayland compositor (sdl_wayland_picture.h);
//  - an image shared with the X server (sdl_x11_picture.h), or SDL's image of the window where
//    that cannot be had;
//  - SDL's image of the window;
//  - SDL's renderer: a 640 x 480 texture that it enlarges by a whole factor, or an image of the
//    window's size that the scaler fills or scales down, copied pixel for pixel.
// The window's scaler draws each picture into the route's image, which then sends the areas
// drawn. A route whose pictures are on their way after send() takes the next only once ready()
// says so; the window waits meanwhile, its surface's changes kept noted.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/picture_fit.h"
#include "platform/host/picture_scaler.h"

namespace whirl {

// Where the next picture is drawn.
struct RouteImage {
    WindowImage image{};                      // null pixels when none can be had now
    std::array<std::uint32_t, 16> colours{};  // the palette's pixel values in it
    bool unknown = false;                     // made afresh: what it holds is unknown
    bool black = false;                       // it and the window are black everywhere
    std::string problem{};                    // why there is none
};

class PictureRoute {
public:
    virtual ~PictureRoute() = default;

    // Whether the last picture has been taken and the next may be drawn; reads without waiting.
    virtual bool ready() = 0;
    // The image for the next picture, of the window's size in its pixels; it holds the picture
    // last sent unless it says otherwise.
    virtual RouteImage image() = 0;
    // Shows the areas drawn into the image since it was handed out, without waiting; false
    // with SDL's error when that failed.
    virtual bool send(const std::vector<WindowArea>& areas) = 0;

    // Whether send() leaves nothing on its way, so that a picture may go at any time.
    virtual bool showsAtOnce() const { return true; }
    // A descriptor that becomes readable when the picture on its way has been taken; -1 if none.
    virtual int descriptor() const { return -1; }
};

// Each route where it can be had for the window, otherwise nothing.
std::unique_ptr<PictureRoute> waylandBuffersRoute(SDL_Window* window);
std::unique_ptr<PictureRoute> x11SharedImageRoute(SDL_Window* window);
// Only where the window's image has 32-bit pixels.
std::unique_ptr<PictureRoute> windowImageRoute(SDL_Window* window);
// With SDL's error when its texture cannot be made.
std::unique_ptr<PictureRoute> rendererRoute(SDL_Renderer* renderer, PictureScales scales);

}  // namespace whirl
