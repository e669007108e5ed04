/*
 * Measures the pointer's moves from a fixed resting point, so slow drift adds up.
 */
#include "platform/wayland/overlay_input.h"

namespace whirl {

void OverlayInput::entered(double x, double y) {
    resting = true;
    restX = x;
    restY = y;
}

bool OverlayInput::moved(double x, double y, std::int64_t now) {
    // A move with no entry before it only sets that point.
    if (!resting || now - start < settling) {
        entered(x, y);
        return false;
    }
    const double dx = x - restX, dy = y - restY;
    return dx * dx + dy * dy > reach * reach;
}

}  // namespace whirl
