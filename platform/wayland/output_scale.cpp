/*
 * Turns a surface's size into its buffer's size, each side by itself.
 */
#include "platform/wayland/output_scale.h"

#include <algorithm>

namespace whirl {

int devicePixelsAt(int length, std::uint32_t scale) {
    const long long scaled = static_cast<long long>(length) * scale;
    const long long half = unitFractionalScale / 2;
    // Integer division truncates, so half a unit is added away from zero first: 3 at 180 is 540,
    // then 600 / 120 = 5, and -3 gives -5.
    return static_cast<int>(scaled >= 0 ? (scaled + half) / unitFractionalScale : -((half - scaled) / unitFractionalScale));
}

DeviceSize deviceSizeOf(int width, int height, std::uint32_t fractionalScale, int wholeScale) {
    if (fractionalScale != 0) return {devicePixelsAt(width, fractionalScale), devicePixelsAt(height, fractionalScale)};
    const int scale = std::max(wholeScale, 1);
    return {width * scale, height * scale};
}

}  // namespace whirl
