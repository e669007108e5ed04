#pragma once
// A window image in memory for the PictureScaler's tests, and the pixel values it draws with.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/picture_scaler.h"

namespace whirl::testing_support {

// The pixel value of colour i is 100 + i, so that black (100) is no zero and a pixel left
// unwritten (0) shows.
inline std::array<std::uint32_t, 16> values() {
    std::array<std::uint32_t, 16> v{};
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint32_t>(100 + i);
    return v;
}

struct Image {
    Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
    WindowImage view() { return {pixels.data(), width, height, static_cast<std::size_t>(width)}; }
    int at(int x, int y) const { return static_cast<int>(pixels[static_cast<std::size_t>(y) * width + x]) - 100; }
    int width, height;
    std::vector<std::uint32_t> pixels;
};

}  // namespace whirl::testing_support
