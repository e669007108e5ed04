#pragma once
// Where the 640 x 480 picture stands in a window of any size, and which window pixels show
// which surface pixel.
//  - At least 640 x 480: the largest whole factor that fits, so that every surface pixel is a
//    square block of window pixels.
//  - Smaller (a tiling window manager ignores the minimum size): the whole picture, scaled down
//    in its own shape to the largest size that fits, at least one pixel each way. Each window
//    pixel shows the surface pixel under its centre, so some rows and columns are left out.
//  - Centred; the rest of the window is the black border.
#include <algorithm>

#include "services/screen.h"

namespace whirl {

struct PictureFit {
    int left = 0, top = 0;      // where the picture starts in the window
    int width = 0, height = 0;  // its size in window pixels
    bool operator==(const PictureFit&) const = default;
};

constexpr PictureFit fitPicture(int windowWidth, int windowHeight) {
    PictureFit fit;
    windowWidth = std::max(windowWidth, 1);
    windowHeight = std::max(windowHeight, 1);
    const int factor = std::min(windowWidth / screenWidth, windowHeight / screenHeight);
    if (factor >= 1) {
        fit.width = screenWidth * factor;
        fit.height = screenHeight * factor;
    } else if (windowWidth * screenHeight <= windowHeight * screenWidth) {
        fit.width = windowWidth;
        fit.height = std::max(1, windowWidth * screenHeight / screenWidth);
    } else {
        fit.width = std::max(1, windowHeight * screenWidth / screenHeight);
        fit.height = windowHeight;
    }
    fit.left = (windowWidth - fit.width) / 2;
    fit.top = (windowHeight - fit.height) / 2;
    return fit;
}

// The first of the `shownSize` window pixels across (or down) the picture that shows surface
// pixel `index` of `surfaceSize`: pixels firstShowing(i) .. firstShowing(i + 1) - 1 show pixel i,
// none when i is left out. firstShowing(surfaceSize) is shownSize.
constexpr int firstShowing(int index, int surfaceSize, int shownSize) {
    // Window pixel d shows surface pixel floor((d + 1/2) * surfaceSize / shownSize).
    const long long numerator = 2LL * index * shownSize - surfaceSize;
    if (numerator <= 0) return 0;
    const long long denominator = 2LL * surfaceSize;
    return static_cast<int>((numerator + denominator - 1) / denominator);
}

}  // namespace whirl
