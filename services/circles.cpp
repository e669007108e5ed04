/*
 * Draws a circle outline by walking one eighth of it in integers and mirroring the points into the
 * other seven. Arguments are checked before the first pixel is set, so a refused call leaves the
 * screen unchanged. Points off the screen are skipped, and the changed area is reported once at
 * the end.
 */
#include <algorithm>
#include <cmath>

#include "services/drawing_colour.h"
#include "services/screen.h"

namespace whirl {

namespace {
void plotInside(Screen& screen, int x, int y, std::uint8_t colourIndex) {
    if (x < 0 || x >= screenWidth || y < 0 || y >= screenHeight) return;
    screen.pixels[static_cast<std::size_t>(y) * screenWidth + static_cast<std::size_t>(x)] = colourIndex;
}
}  // namespace

void drawCircle(Screen& screen, Single x, Single y, Single radius, Integer colour) {
    int cx = toPixelCoordinate(x);
    int cy = toPixelCoordinate(y);
    if (colour < -1) throw RunTimeError(illegalFunctionCall);
    // Tests the sign bit, so a radius of -0 is refused as well.
    if (std::signbit(radius)) throw RunTimeError(illegalFunctionCall);
    if (!std::isfinite(radius)) throw RunTimeError(overflowError);
    const std::optional<Integer> rounded = nearestInteger(widen(radius));
    if (!rounded) throw RunTimeError(overflowError);
    const int r = *rounded;
    const std::uint8_t colourIndex = drawingColourIndex(colour);

    // Midpoint walk over one octant; coinciding points are simply painted twice.
    int u = 0, w = r, d = 1 - r;
    // When d is not negative, the midpoint between the next two candidates lies outside the circle
    // and w shrinks. For radius 3 the pairs (u, w) are (0, 3), (1, 3) and (2, 2); radius 0 paints
    // the centre and stops.
    for (;;) {
        plotInside(screen, cx + w, cy - u, colourIndex);
        plotInside(screen, cx - u, cy - w, colourIndex);
        plotInside(screen, cx - w, cy + u, colourIndex);
        plotInside(screen, cx + u, cy + w, colourIndex);
        plotInside(screen, cx + u, cy - w, colourIndex);
        plotInside(screen, cx - w, cy - u, colourIndex);
        plotInside(screen, cx - u, cy + w, colourIndex);
        plotInside(screen, cx + w, cy + u, colourIndex);
        if (u >= w) break;
        if (d >= 0) {
            d = d - 2 * w + 2;
            w = w - 1;
        }
        d = d + 2 * u + 3;
        u = u + 1;
    }
    const int left = std::max(cx - r, 0), right = std::min(cx + r, screenWidth - 1);
    const int top = std::max(cy - r, 0), bottom = std::min(cy + r, screenHeight - 1);
    // When the circle's box misses the screen, clamping leaves left above right or top above
    // bottom, and there is nothing to report.
    if (left <= right && top <= bottom) screen.changes.note(left, top, right, bottom);
}

}  // namespace whirl
