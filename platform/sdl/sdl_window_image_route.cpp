// SDL's own image of the window, sent with SDL_UpdateWindowSurfaceRects, which waits for the
// display server.
#include "platform/sdl/sdl_picture_route.h"
#include "services/screen.h"

namespace whirl {

namespace {

// The pixels can be written as 32-bit words only if each row is a whole number of words long; an
// empty or missing image is refused too.
bool holdsWords(const SDL_Surface* image) {
    return image != nullptr && image->format->BytesPerPixel == 4 && image->pitch % 4 == 0 && image->w > 0 &&
           image->h > 0;
}

// Each image() that succeeds leaves the surface locked, where SDL needs that, until the following
// send() unlocks it.
class WindowImageRoute final : public PictureRoute {
public:
    explicit WindowImageRoute(SDL_Window* into) : window(into) {}

    bool ready() override { return true; }

    RouteImage image() override {
        // Made afresh by SDL after a change of size.
        SDL_Surface* image = SDL_GetWindowSurface(window);
        if (!holdsWords(image)) return {.problem = "the window's image has no 32-bit pixels"};
        if (SDL_MUSTLOCK(image) && SDL_LockSurface(image) != 0) return {.problem = SDL_GetError()};
        locked = image;
        // SDL gives the pitch in bytes, the scaler's image counts words: a pitch of 2560 becomes
        // 640.
        RouteImage made{{static_cast<std::uint32_t*>(image->pixels), image->w, image->h,
                         static_cast<std::size_t>(image->pitch / 4)}};
        for (std::size_t i = 0; i < made.colours.size(); ++i)
            made.colours[i] =
                SDL_MapRGB(image->format, screenPalette[i].red, screenPalette[i].green, screenPalette[i].blue);
        // A new surface or pixel buffer does not hold the last picture, so showPicture must draw
        // everything, not just the changes.
        made.unknown = image != shown || image->pixels != shownPixels;
        shown = image;
        shownPixels = image->pixels;
        return made;
    }

    bool send(const std::vector<WindowArea>& areas) override {
        // Comes before the return for empty areas, so that a picture without changes does not
        // leave the surface locked.
        if (locked != nullptr && SDL_MUSTLOCK(locked)) SDL_UnlockSurface(locked);
        locked = nullptr;
        if (areas.empty()) return true;
        rects.clear();
        for (const WindowArea& area : areas) rects.push_back({area.x, area.y, area.width, area.height});
        return SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size())) == 0;
    }

private:
    SDL_Window* window;
    SDL_Surface* locked = nullptr;
    // Kept only to compare with the next image, never read through, as SDL may have freed it.
    const SDL_Surface* shown = nullptr;
    const void* shownPixels = nullptr;
    std::vector<SDL_Rect> rects;
};

}  // namespace

std::unique_ptr<PictureRoute> windowImageRoute(SDL_Window* window) {
    if (!holdsWords(SDL_GetWindowSurface(window))) return nullptr;
    return std::make_unique<WindowImageRoute>(window);
}

}  // namespace whirl
