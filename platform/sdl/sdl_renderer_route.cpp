// Through SDL's renderer: where the picture stands at a whole factor, a 640 x 480 texture that
// the renderer enlarges by its logical size and whole-factor scale, each picture an update of
// the rectangle that changed; otherwise an image of the output's size that the scaler fills or
// scales down, copied to a texture of that size and shown pixel for pixel.
#include <algorithm>

#include "platform/sdl/sdl_picture_route.h"
#include "services/screen.h"

namespace whirl {

namespace {

class RendererRoute final : public PictureRoute {
public:
    RendererRoute(SDL_Renderer* drawing, PictureScales allowed) : renderer(drawing), scales(allowed) {
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const RgbColour& c = screenPalette[i];
            colours[i] = 0xFF000000u | std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
        }
    }
    ~RendererRoute() override {
        if (small != nullptr) SDL_DestroyTexture(small);
        if (texture != nullptr) SDL_DestroyTexture(texture);
    }
    RendererRoute(const RendererRoute&) = delete;
    RendererRoute& operator=(const RendererRoute&) = delete;

    bool open() {
        textureImage.assign(static_cast<std::size_t>(screenWidth) * screenHeight, 0);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screenWidth,
                                    screenHeight);
        return texture != nullptr && wholeFactorScaling();
    }

    bool ready() override { return true; }

    RouteImage image() override {
        int width = 0, height = 0;
        if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) return {.problem = SDL_GetError()};
        if (width <= 0 || height <= 0) return {.problem = "the window has no pixels"};
        enlarged = wholeFactorOf(placePicture(width, height, scales)) > 0;
        RouteImage made;
        made.colours = colours;
        if (enlarged) {
            made.image = {textureImage.data(), screenWidth, screenHeight, static_cast<std::size_t>(screenWidth)};
        } else {
            if (small == nullptr || smallWidth != width || smallHeight != height) {
                if (small != nullptr) SDL_DestroyTexture(small);
                small =
                    SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
                if (small == nullptr) return {.problem = SDL_GetError()};
                smallWidth = width;
                smallHeight = height;
                smallImage.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
                drawnInto = nullptr;
            }
            made.image = {smallImage.data(), width, height, static_cast<std::size_t>(width)};
        }
        // The scaler's record is of the image it drew into last.
        made.unknown = made.image.pixels != drawnInto;
        drawnInto = made.image.pixels;
        return made;
    }

    bool send(const std::vector<WindowArea>& areas) override {
        const bool drawn = enlarged ? sendEnlarged(areas) : sendFilled(areas);
        SDL_RenderPresent(renderer);
        return drawn;
    }

private:
    // The picture keeps its shape and whole-pixel scale; the rest of the window stays black.
    bool wholeFactorScaling() {
        int width = 0, height = 0;
        SDL_RenderGetLogicalSize(renderer, &width, &height);
        return (width == screenWidth && height == screenHeight) ||
               (SDL_RenderSetLogicalSize(renderer, screenWidth, screenHeight) == 0 &&
                SDL_RenderSetIntegerScale(renderer, SDL_TRUE) == 0);
    }

    bool show(SDL_Texture* shown) {
        return SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255) == 0 && SDL_RenderClear(renderer) == 0 &&
               SDL_RenderCopy(renderer, shown, nullptr, nullptr) == 0;
    }

    // The texture takes the rectangle around the areas.
    bool sendEnlarged(const std::vector<WindowArea>& areas) {
        if (!wholeFactorScaling()) return false;
        if (!areas.empty()) {
            int left = screenWidth, top = screenHeight, right = 0, bottom = 0;
            for (const WindowArea& area : areas) {
                left = std::min(left, area.x);
                top = std::min(top, area.y);
                right = std::max(right, area.x + area.width);
                bottom = std::max(bottom, area.y + area.height);
            }
            const SDL_Rect rect{left, top, right - left, bottom - top};
            if (SDL_UpdateTexture(texture, &rect,
                                  textureImage.data() + static_cast<std::size_t>(top) * screenWidth + left,
                                  screenWidth * 4) != 0)
                return false;
        }
        return show(texture);
    }

    bool sendFilled(const std::vector<WindowArea>& areas) {
        int width = 0, height = 0;
        SDL_RenderGetLogicalSize(renderer, &width, &height);
        if ((width != 0 || height != 0) && SDL_RenderSetLogicalSize(renderer, 0, 0) != 0) return false;
        const auto pitch = static_cast<std::size_t>(smallWidth);
        for (const WindowArea& area : areas) {
            const SDL_Rect rect{area.x, area.y, area.width, area.height};
            const std::uint32_t* from = smallImage.data() + static_cast<std::size_t>(area.y) * pitch + area.x;
            if (SDL_UpdateTexture(small, &rect, from, smallWidth * 4) != 0) return false;
        }
        return show(small);
    }

    SDL_Renderer* renderer;
    PictureScales scales;
    std::array<std::uint32_t, 16> colours{};
    SDL_Texture* texture = nullptr;  // the 640 x 480 picture
    std::vector<std::uint32_t> textureImage;
    SDL_Texture* small = nullptr;  // the picture at the output's size
    int smallWidth = 0, smallHeight = 0;
    std::vector<std::uint32_t> smallImage;
    bool enlarged = false;  // the last image handed out was the texture's
    const void* drawnInto = nullptr;
};

}  // namespace

std::unique_ptr<PictureRoute> rendererRoute(SDL_Renderer* renderer, PictureScales scales) {
    auto route = std::make_unique<RendererRoute>(renderer, scales);
    if (!route->open()) return nullptr;
    return route;
}

}  // namespace whirl
