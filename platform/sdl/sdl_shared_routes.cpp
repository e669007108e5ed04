// The routes through memory shared with the display server: the Wayland compositor's buffers and
// the X server's image. Both keep at most one picture on its way.
#include <string>

#include "platform/sdl/sdl_picture_route.h"
#include "platform/sdl/sdl_wayland_picture.h"
#include "platform/sdl/sdl_x11_picture.h"

namespace whirl {

namespace {

// The buffers follow the window's size in pixels, the picture placed in them as anywhere else.
class WaylandBuffersRoute final : public PictureRoute {
public:
    explicit WaylandBuffersRoute(SDL_Window* shown) : window(shown) {}

    // The first buffers at the size the window is made with.
    bool open() { return buffers.open(window, screenWidth, screenHeight); }

    bool ready() override { return buffers.ready(); }

    RouteImage image() override {
        int width = 0, height = 0;
        SDL_GetWindowSizeInPixels(window, &width, &height);
        const WaylandPicture::Buffer buffer = buffers.image(width, height);
        RouteImage made{buffer.image, buffers.palette(), buffer.unknown};
        if (made.image.pixels == nullptr)
            made.problem =
                "no shared memory for a " + std::to_string(width) + " x " + std::to_string(height) + " picture";
        return made;
    }

    bool send(const std::vector<WindowArea>& areas) override {
        buffers.send(areas);
        return true;
    }

    bool showsAtOnce() const override { return false; }

private:
    SDL_Window* window;
    WaylandPicture buffers;
};

// The image follows the window's size. Where it cannot be made, SDL's image of the window takes
// over for good.
class X11SharedImageRoute final : public PictureRoute {
public:
    explicit X11SharedImageRoute(SDL_Window* shown) : window(shown) {}

    bool open() { return picture.open(window); }

    bool ready() override { return instead != nullptr || picture.ready(); }

    RouteImage image() override {
        if (instead == nullptr) {
            int width = 0, height = 0;
            SDL_GetWindowSize(window, &width, &height);
            const WindowImage made = picture.image(width, height);
            if (made.pixels != nullptr) {
                const bool remade = made.pixels != drawnInto;
                drawnInto = made.pixels;
                return {made, picture.palette(), remade, picture.showsBlack()};
            }
            picture.close();
            instead = windowImageRoute(window);
            if (instead == nullptr) return {.problem = "neither a shared image nor the window's own can be had"};
        }
        return instead->image();
    }

    bool send(const std::vector<WindowArea>& areas) override {
        if (instead != nullptr) return instead->send(areas);
        picture.send(areas);
        return true;
    }

    bool showsAtOnce() const override { return instead != nullptr; }
    int descriptor() const override { return instead != nullptr ? -1 : picture.descriptor(); }

private:
    SDL_Window* window;
    X11Picture picture;
    const void* drawnInto = nullptr;
    std::unique_ptr<PictureRoute> instead;
};

}  // namespace

std::unique_ptr<PictureRoute> waylandBuffersRoute(SDL_Window* window) {
    auto route = std::make_unique<WaylandBuffersRoute>(window);
    if (!route->open()) return nullptr;
    return route;
}

std::unique_ptr<PictureRoute> x11SharedImageRoute(SDL_Window* window) {
    auto route = std::make_unique<X11SharedImageRoute>(window);
    if (!route->open()) return nullptr;
    return route;
}

}  // namespace whirl
