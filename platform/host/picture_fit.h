#pragma once
// Where the 640 x 480 picture stands in a window of any size, for every binding that shows it.
//  - The largest whole factor that fits, every surface pixel a square block of window pixels,
//    where the picture then reaches at least 3/4 of the width of the largest 4:3 picture that
//    fits: 1920 x 1080 shows 1280 x 960 (of 1440 x 1080), 1280 x 960 its whole.
//  - Otherwise that largest 4:3 picture, which the scaler fills: enlarged, each surface pixel a
//    block of whole window pixels (blocks differing by one pixel at most, never blended);
//    1366 x 768 shows 1024 x 768, 1700 x 700 933 x 700. Below 640 x 480 (a tiling window
//    manager ignores the minimum size, a settings dialog's preview) the whole picture scaled
//    down, at least one pixel each way.
//  - Whole scales only (for those who want every pixel the same size): the largest whole factor
//    wherever one fits, scaled down only below 640 x 480.
//  - Centred; the rest of the window is the black border.
#include <algorithm>

#include "services/screen.h"

namespace whirl {

struct WindowArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowArea&) const = default;
};

enum class PictureScales { fitting, wholeOnly };

// The largest picture of the 4:3 shape that fits, at least one pixel each way, at (0, 0).
constexpr WindowArea largestPicture(int windowWidth, int windowHeight) {
    windowWidth = std::max(windowWidth, 1);
    windowHeight = std::max(windowHeight, 1);
    const auto width = static_cast<long long>(windowWidth), height = static_cast<long long>(windowHeight);
    if (width * screenHeight <= height * screenWidth)
        return {0, 0, windowWidth, std::max(1, static_cast<int>(width * screenHeight / screenWidth))};
    return {0, 0, std::max(1, static_cast<int>(height * screenWidth / screenHeight)), windowHeight};
}

constexpr WindowArea placePicture(int windowWidth, int windowHeight, PictureScales scales = PictureScales::fitting) {
    windowWidth = std::max(windowWidth, 1);
    windowHeight = std::max(windowHeight, 1);
    WindowArea area = largestPicture(windowWidth, windowHeight);
    const int factor = std::min(windowWidth / screenWidth, windowHeight / screenHeight);
    if (factor >= 1 && (scales == PictureScales::wholeOnly || 4LL * factor * screenWidth >= 3LL * area.width)) {
        area.width = screenWidth * factor;
        area.height = screenHeight * factor;
    }
    area.x = (windowWidth - area.width) / 2;
    area.y = (windowHeight - area.height) / 2;
    return area;
}

// The whole factor at which the picture stands in the area, or 0 when it stands at none.
constexpr int wholeFactorOf(const WindowArea& picture) {
    const int factor = picture.width / screenWidth;
    return factor >= 1 && picture.width == screenWidth * factor && picture.height == screenHeight * factor ? factor : 0;
}

}  // namespace whirl
