/*
 * Decodes the embedded PNG into RGBA bytes through libpng's simplified interface and gives them to
 * SDL as the window's icon; when decoding or making the surface fails, it returns with the icon
 * unchanged.
 */
#include "platform/sdl/sdl_window_icon.h"

#include <SDL.h>
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace whirl {

extern const std::uint8_t windowIconPng[];
extern const std::size_t windowIconPng_size;

void setWindowIcon(SDL_Window* window) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, windowIconPng, windowIconPng_size) == 0) return;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return;
    }
    // The surface borrows the vector's pixels, so the vector must outlive it; SDL_SetWindowIcon
    // keeps its own copy.
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                                           32, static_cast<int>(PNG_IMAGE_ROW_STRIDE(image)), SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

}  // namespace whirl
