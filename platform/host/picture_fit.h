#pragma once
// Where the 640 x 480 picture stands in a window of any size, for every binding that shows it.
//  - At least 640 x 480: the largest whole factor that fits, so that every surface pixel is a
//    square block of window pixels.
//  - Smaller (a tiling window manager ignores the minimum size, a settings dialog's preview):
//    the whole picture, scaled down in its own shape to the largest size that fits, at least one
//    pixel each way.
//  - Centred; the rest of the window is the black border.
#include <algorithm>

#include "services/screen.h"

namespace whirl {

struct WindowArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowArea&) const = default;
};

constexpr WindowArea placePicture(int windowWidth, int windowHeight) {
    windowWidth = std::max(windowWidth, 1);
    windowHeight = std::max(windowHeight, 1);
    WindowArea area;
    const int factor = std::min(windowWidth / screenWidth, windowHeight / screenHeight);
    if (factor >= 1) {
        area.width = screenWidth * factor;
        area.height = screenHeight * factor;
    } else if (static_cast<long long>(windowWidth) * screenHeight <=
               static_cast<long long>(windowHeight) * screenWidth) {
        area.width = windowWidth;
        area.height = std::max(1, static_cast<int>(static_cast<long long>(windowWidth) * screenHeight / screenWidth));
    } else {
        area.width = std::max(1, static_cast<int>(static_cast<long long>(windowHeight) * screenWidth / screenHeight));
        area.height = windowHeight;
    }
    area.x = (windowWidth - area.width) / 2;
    area.y = (windowHeight - area.height) / 2;
    return area;
}

}  // namespace whirl
