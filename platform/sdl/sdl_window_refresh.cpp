#include <algorithm>
#include <cstdio>

#include "platform/sdl/sdl_window_icon.h"
#include "platform/sdl/sdl_window_impl.h"

namespace whirl {

void SdlWindow::Impl::refresh() {
    lastPresent = monotonicNow();
    const bool windowChanged = refreshDue;
    refreshDue = false;
    if (surface == nullptr) return;
    showPicture(windowChanged);
    if (!iconSet && window != nullptr) {
        setWindowIcon(window);
        iconSet = true;
    }
}

void SdlWindow::Impl::showPicture(bool windowChanged) {
    if (waylandPicture.isOpen()) return sendWaylandPicture(windowChanged);
    if (drawsIntoWindowImage && refreshWindowImage(windowChanged)) return;
    int width = 0, height = 0;
    bool done = renderer != nullptr && texture != nullptr && SDL_GetRendererOutputSize(renderer, &width, &height) == 0;
    if (done && width > 0 && height > 0)
        done = wholeFactorOf(placePicture(width, height, settings.scales)) > 0
                   ? renderWholeScale(windowChanged)
                   : renderScaled(width, height, windowChanged);
    if (!done && !refreshFailureReported) {
        std::fprintf(stderr, "whirl: cannot refresh the window: %s\n", SDL_GetError());
        refreshFailureReported = true;
    }
    if (renderer != nullptr) SDL_RenderPresent(renderer);
}

// The scaler for the pixel values given, made afresh when they change; `whole` is set then.
PictureScaler& SdlWindow::Impl::scalerFor(const std::array<std::uint32_t, 16>& values, bool& whole) {
    if (scaler == nullptr || scaler->palette() != values) {
        scaler = std::make_unique<PictureScaler>(values, PicturePlacement::placed, settings.scales);
        whole = true;
    }
    return *scaler;
}

// Where the picture stands at a whole factor, the renderer enlarges it.
bool SdlWindow::Impl::renderWholeScale(bool whole) {
    int logicalWidth = 0, logicalHeight = 0;
    SDL_RenderGetLogicalSize(renderer, &logicalWidth, &logicalHeight);
    // The picture keeps its shape and whole-pixel scale; the rest of the window stays black.
    if ((logicalWidth != screenWidth || logicalHeight != screenHeight) &&
        (SDL_RenderSetLogicalSize(renderer, screenWidth, screenHeight) != 0 ||
         SDL_RenderSetIntegerScale(renderer, SDL_TRUE) != 0))
        return false;
    // The rectangle around what the surface noted as touched: all of it for a texture that may not
    // hold the last picture (made afresh after a lost device, say).
    surface->changes.take(textureChanges);
    RowSpan across;
    int top = screenHeight, bottom = -1;
    if (whole || textureHolds != texture) {
        across = {0, screenWidth - 1};
        top = 0;
        bottom = screenHeight - 1;
    } else {
        for (int y = 0; y < screenHeight; ++y) {
            const RowSpan& span = textureChanges[static_cast<std::size_t>(y)];
            if (span.last < span.first) continue;
            across.first = std::min(across.first, span.first);
            across.last = std::max(across.last, span.last);
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (bottom >= top) {
        textureImage.resize(static_cast<std::size_t>(screenWidth) * screenHeight);
        for (int y = top; y <= bottom; ++y) {
            const std::uint8_t* source = surface->pixels.data() + static_cast<std::size_t>(y) * screenWidth;
            std::uint32_t* row = textureImage.data() + static_cast<std::size_t>(y) * screenWidth;
            for (int x = across.first; x <= across.last; ++x) row[x] = colours[source[x] & 15u];
        }
        const SDL_Rect rect{across.first, top, across.last - across.first + 1, bottom - top + 1};
        textureHolds = nullptr;
        if (SDL_UpdateTexture(texture, &rect,
                              textureImage.data() + static_cast<std::size_t>(top) * screenWidth + across.first,
                              screenWidth * 4) != 0)
            return false;
        textureHolds = texture;
    }
    return SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255) == 0 && SDL_RenderClear(renderer) == 0 &&
           SDL_RenderCopy(renderer, texture, nullptr, nullptr) == 0;
}

// Filled, or below that a whole factor would cut the picture: the scaler draws it at the window's
// own size, in blocks of whole pixels or keeping lines one pixel wide whole, and the renderer
// copies that pixel for pixel.
bool SdlWindow::Impl::renderScaled(int width, int height, bool whole) {
    int logicalWidth = 0, logicalHeight = 0;
    SDL_RenderGetLogicalSize(renderer, &logicalWidth, &logicalHeight);
    if ((logicalWidth != 0 || logicalHeight != 0) && SDL_RenderSetLogicalSize(renderer, 0, 0) != 0) return false;
    if (smallTexture == nullptr || smallWidth != width || smallHeight != height) {
        if (smallTexture != nullptr) SDL_DestroyTexture(smallTexture);
        smallTexture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (smallTexture == nullptr) return false;
        smallWidth = width;
        smallHeight = height;
        smallImage.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        whole = true;
    }
    whole = whole || scaledInto != smallImage.data();
    // The scaler takes the surface's notes: the enlarged picture's texture falls behind.
    textureHolds = nullptr;
    PictureScaler& scaling = scalerFor(colours, whole);
    scaledInto = smallImage.data();
    const auto pitch = static_cast<std::size_t>(width);
    for (const WindowArea& area : scaling.draw(*surface, {smallImage.data(), width, height, pitch}, whole)) {
        const SDL_Rect rect{area.x, area.y, area.width, area.height};
        const std::uint32_t* from = smallImage.data() + static_cast<std::size_t>(area.y) * pitch + area.x;
        if (SDL_UpdateTexture(smallTexture, &rect, from, width * 4) != 0) return false;
    }
    return SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255) == 0 && SDL_RenderClear(renderer) == 0 &&
           SDL_RenderCopy(renderer, smallTexture, nullptr, nullptr) == 0;
}

// Draws what changed since the last picture (everything, and the black border, when the window
// changed) into the window's own image through the scaler, and sends it. False when the window
// has no image of 32-bit pixels; the renderer draws then.
bool SdlWindow::Impl::refreshWindowImage(bool whole) {
    if (x11Picture.isOpen() && sendX11Picture(whole)) return true;
    SDL_Surface* image = SDL_GetWindowSurface(window);
    if (image == nullptr || image->format->BytesPerPixel != 4 || image->pitch % 4 != 0 || image->w <= 0 ||
        image->h <= 0)
        return false;
    std::array<std::uint32_t, 16> mapped{};
    for (std::size_t i = 0; i < mapped.size(); ++i)
        mapped[i] = SDL_MapRGB(image->format, screenPalette[i].red, screenPalette[i].green, screenPalette[i].blue);
    if (SDL_MUSTLOCK(image) && SDL_LockSurface(image) != 0) return false;
    whole = whole || image != shownImage || image->pixels != scaledInto;
    PictureScaler& scaling = scalerFor(mapped, whole);
    const WindowImage target{static_cast<std::uint32_t*>(image->pixels), image->w, image->h,
                             static_cast<std::size_t>(image->pitch / 4)};
    sentAreas.clear();
    for (const WindowArea& area : scaling.draw(*surface, target, whole))
        sentAreas.push_back({area.x, area.y, area.width, area.height});
    if (SDL_MUSTLOCK(image)) SDL_UnlockSurface(image);
    shownImage = image;
    scaledInto = image->pixels;
    const int sent = whole ? SDL_UpdateWindowSurface(window)
                     : !sentAreas.empty()
                         ? SDL_UpdateWindowSurfaceRects(window, sentAreas.data(), static_cast<int>(sentAreas.size()))
                         : 0;
    if (sent != 0 && !refreshFailureReported) {
        std::fprintf(stderr, "whirl: cannot refresh the window: %s\n", SDL_GetError());
        refreshFailureReported = true;
    }
    return true;
}

// The same into an image shared with the X server, sent without waiting for it. While the last
// picture is still on its way the surface's changes stay noted for the next one. False when the
// image cannot be made; SDL's window image takes over for good then.
bool SdlWindow::Impl::sendX11Picture(bool whole) {
    if (!x11Picture.ready()) {
        pictureWaiting = true;
        wholeWaiting = wholeWaiting || whole;
        return true;
    }
    whole = whole || wholeWaiting;
    pictureWaiting = wholeWaiting = false;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    const WindowImage target = x11Picture.image(width, height);
    if (target.pixels == nullptr) {
        x11Picture.close();
        return false;
    }
    whole = whole || target.pixels != scaledInto;
    PictureScaler& scaling = scalerFor(x11Picture.palette(), whole);
    scaledInto = target.pixels;
    x11Picture.send(x11Picture.showsBlack() ? scaling.drawOnBlack(*surface, target)
                                            : scaling.draw(*surface, target, whole));
    return true;
}

// The same into a buffer shared with the compositor. The buffers follow the window's size in
// pixels, the picture placed in it as anywhere else.
void SdlWindow::Impl::sendWaylandPicture(bool whole) {
    if (!waylandPicture.ready()) {
        pictureWaiting = true;
        wholeWaiting = wholeWaiting || whole;
        return;
    }
    whole = whole || wholeWaiting;
    pictureWaiting = wholeWaiting = false;
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    bool unknown = false;
    const WindowImage target = waylandPicture.image(width, height, unknown);
    if (target.pixels == nullptr) {
        if (!refreshFailureReported)
            std::fprintf(stderr, "whirl: cannot refresh the window: no shared memory for a %d x %d picture\n", width,
                         height);
        refreshFailureReported = true;
        return;
    }
    whole = whole || unknown || scaledInto != static_cast<const void*>(&waylandPicture);
    PictureScaler& scaling = scalerFor(waylandPicture.palette(), whole);
    scaledInto = &waylandPicture;
    waylandPicture.send(scaling.draw(*surface, target, whole));
}

}  // namespace whirl
