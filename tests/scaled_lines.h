#pragma once
// Whether the picture scaled down keeps the surface's lines whole: every window pixel whose block
// holds a pixel that is not black is not black itself, so that a chain of one-pixel lines stays
// connected. A window pixel shows the block of surface pixels that the scaler's rule gives it.
#include <algorithm>
#include <functional>
#include <string>

#include "platform/host/picture_fit.h"
#include "services/screen.h"

namespace whirl::testing_support {

// The surface pixels from .. to - 1 that picture pixel `index` of `count` shows along a side.
inline std::pair<int, int> blockOf(int index, int count, int size) {
    const int from = static_cast<int>(static_cast<long long>(index) * size / count);
    return {from, std::max(from + 1, static_cast<int>(static_cast<long long>(index + 1) * size / count))};
}

// `blackAt(x, y)` tells whether window pixel (x, y) of the picture placed at `picture` is black.
inline bool linesStayConnected(const Screen& surface, WindowArea picture, const std::function<bool(int, int)>& blackAt,
                               std::string& problem) {
    for (int r = 0; r < picture.height; ++r) {
        const auto [top, bottom] = blockOf(r, picture.height, screenHeight);
        for (int c = 0; c < picture.width; ++c) {
            const auto [left, right] = blockOf(c, picture.width, screenWidth);
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    if (surface.pixel(x, y) != 0 && blackAt(picture.x + c, picture.y + r)) {
                        problem = "window pixel (" + std::to_string(picture.x + c) + ", " +
                                  std::to_string(picture.y + r) + ") is black, and it shows surface pixel (" +
                                  std::to_string(x) + ", " + std::to_string(y) + ") of a line";
                        return false;
                    }
        }
    }
    return true;
}

}  // namespace whirl::testing_support
