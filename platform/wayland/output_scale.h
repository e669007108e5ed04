#pragma once
// The device pixels of a layer surface, from its size in surface coordinates (as configure gives
// it) and the output's scale.
//  - A fractional scale, in 120ths as wp-fractional-scale-v1 tells it (180 is 1.5): each length
//    times the scale, rounded half away from zero, and a viewport (wp-viewporter) shows the
//    buffer at the surface's size.
//  - Otherwise the output's whole scale (wl_output), at least 1: the buffer scale of the surface.
#include <cstdint>

namespace whirl {

inline constexpr std::uint32_t unitFractionalScale = 120;

struct DeviceSize {
    int width = 0, height = 0;
    bool operator==(const DeviceSize&) const = default;
};

// The length in device pixels at a scale in 120ths.
int devicePixelsAt(int length, std::uint32_t scale);

// The buffer's size for a surface of that size: at the fractional scale when it is given
// (nonzero), else at the whole one.
DeviceSize deviceSizeOf(int width, int height, std::uint32_t fractionalScale, int wholeScale);

}  // namespace whirl
