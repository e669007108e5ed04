#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host/picture_fit.h"
#include "platform/sdl/sdl_window_impl.h"

namespace whirl {

void SdlWindow::Impl::refresh() {
    lastPresent = monotonicNow();
    const bool windowChanged = refreshDue;
    refreshDue = false;
    if (renderer == nullptr || texture == nullptr || surface == nullptr) return;
    if (drawsIntoWindowImage && refreshWindowImage(windowChanged)) return;
    if (windowChanged) keepWholeScale();
    void* pixels = nullptr;
    int pitch = 0;
    bool done = SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0;
    if (done) {
        const std::uint8_t* source = surface->pixels.data();
        for (int y = 0; y < screenHeight; ++y, source += screenWidth) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
            for (int x = 0; x < screenWidth; ++x) row[x] = colours[source[x] & 15u];
        }
        SDL_UnlockTexture(texture);
        done = SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255) == 0 && SDL_RenderClear(renderer) == 0 &&
               SDL_RenderCopy(renderer, texture, nullptr, nullptr) == 0;
    }
    if (!done && !refreshFailureReported) {
        std::fprintf(stderr, "whirl: cannot refresh the window: %s\n", SDL_GetError());
        refreshFailureReported = true;
    }
    SDL_RenderPresent(renderer);
}

// Draws the rows that differ from the last picture (all of them, and the black border, when the
// window changed) into the window's image where fitPicture places them, and sends them. False
// when the window has no image of 32-bit pixels; the renderer draws then.
bool SdlWindow::Impl::refreshWindowImage(bool whole) {
    SDL_Surface* image = SDL_GetWindowSurface(window);
    if (image == nullptr || image->format->BytesPerPixel != 4 || image->w <= 0 || image->h <= 0) return false;
    whole = whole || image != shownImage || image->w != shownWidth || image->h != shownHeight;
    std::array<std::uint32_t, 16> mapped{};
    for (std::size_t i = 0; i < mapped.size(); ++i)
        mapped[i] = SDL_MapRGB(image->format, screenPalette[i].red, screenPalette[i].green, screenPalette[i].blue);
    if (whole && SDL_FillRect(image, nullptr, mapped[0]) != 0) return false;
    if (SDL_MUSTLOCK(image) && SDL_LockSurface(image) != 0) return false;
    if (whole) {
        const PictureFit fit = fitPicture(image->w, image->h);
        for (int x = 0; x <= screenWidth; ++x)
            columnStart[static_cast<std::size_t>(x)] = fit.left + firstShowing(x, screenWidth, fit.width);
        for (int y = 0; y <= screenHeight; ++y)
            rowStart[static_cast<std::size_t>(y)] = fit.top + firstShowing(y, screenHeight, fit.height);
    }
    int areas = 0;
    for (int y = 0; y < screenHeight; ++y) {
        const std::uint8_t* row = surface->pixels.data() + y * screenWidth;
        std::uint8_t* shownRow = shownPixels.data() + y * screenWidth;
        int first = 0, last = screenWidth - 1;
        if (!whole) {
            if (std::memcmp(row, shownRow, screenWidth) == 0) continue;
            while (row[first] == shownRow[first]) ++first;
            while (row[last] == shownRow[last]) --last;
        }
        std::memcpy(shownRow + first, row + first, static_cast<std::size_t>(last - first + 1));
        // Scaled down, some rows and columns are not shown at all.
        const int top = rowStart[static_cast<std::size_t>(y)], bottom = rowStart[static_cast<std::size_t>(y) + 1];
        const int left = columnStart[static_cast<std::size_t>(first)];
        const int right = columnStart[static_cast<std::size_t>(last) + 1];
        if (top == bottom || left == right) continue;
        auto* out = static_cast<std::uint8_t*>(image->pixels) + top * image->pitch + left * 4;
        auto* pixel = reinterpret_cast<std::uint32_t*>(out);
        for (int x = first; x <= last; ++x) {
            const std::uint32_t colour = mapped[row[x] & 15u];
            for (int column = columnStart[static_cast<std::size_t>(x)];
                 column < columnStart[static_cast<std::size_t>(x) + 1]; ++column)
                *pixel++ = colour;
        }
        const auto bytes = static_cast<std::size_t>(right - left) * 4;
        for (int copy = 1; copy < bottom - top; ++copy) std::memcpy(out + copy * image->pitch, out, bytes);
        const SDL_Rect area{left, top, right - left, bottom - top};
        SDL_Rect* previous = areas > 0 ? &changedAreas[static_cast<std::size_t>(areas - 1)] : nullptr;
        if (previous != nullptr && previous->y + previous->h == area.y) {
            // Rows that follow each other go as one rectangle.
            const int from = std::min(previous->x, area.x);
            previous->w = std::max(previous->x + previous->w, area.x + area.w) - from;
            previous->x = from;
            previous->h += area.h;
        } else {
            changedAreas[static_cast<std::size_t>(areas++)] = area;
        }
    }
    if (SDL_MUSTLOCK(image)) SDL_UnlockSurface(image);
    shownImage = image;
    shownWidth = image->w;
    shownHeight = image->h;
    const int sent = whole       ? SDL_UpdateWindowSurface(window)
                     : areas > 0 ? SDL_UpdateWindowSurfaceRects(window, changedAreas.data(), areas)
                                 : 0;
    if (sent != 0 && !refreshFailureReported) {
        std::fprintf(stderr, "whirl: cannot refresh the window: %s\n", SDL_GetError());
        refreshFailureReported = true;
    }
    return true;
}
}  // namespace whirl
