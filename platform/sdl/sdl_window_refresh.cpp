#include <cstdio>
#include <utility>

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

// Draws what changed since the last picture (everything, and the black border, when the window
// changed or the route's image is new) into the route's image, and sends it. While the last
// picture is still on its way the surface's changes stay noted for the next one.
void SdlWindow::Impl::showPicture(bool windowChanged) {
    wholeWaiting = wholeWaiting || windowChanged;
    if (route == nullptr) return reportRefreshFailure(SDL_GetError());
    if (!route->ready()) {
        pictureWaiting = true;
        return;
    }
    pictureWaiting = false;
    const RouteImage target = route->image();
    if (target.image.pixels == nullptr) return reportRefreshFailure(target.problem);
    bool whole = std::exchange(wholeWaiting, false) || target.unknown;
    if (scaler == nullptr || scaler->palette() != target.colours) {
        scaler = std::make_unique<PictureScaler>(target.colours, PicturePlacement::placed, settings.scales);
        whole = true;
    }
    const std::vector<WindowArea>& areas =
        target.black ? scaler->drawOnBlack(*surface, target.image) : scaler->draw(*surface, target.image, whole);
    if (!route->send(areas)) reportRefreshFailure(SDL_GetError());
}

void SdlWindow::Impl::reportRefreshFailure(const std::string& problem) {
    if (refreshFailureReported) return;
    std::fprintf(stderr, "whirl: cannot refresh the window: %s\n", problem.c_str());
    refreshFailureReported = true;
}

}  // namespace whirl
