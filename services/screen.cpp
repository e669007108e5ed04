#include "services/screen.h"

#include <cmath>
#include <cstdint>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "services/drawing_colour.h"
#include "services/platform.h"

namespace whirl {

void openScreen(Screen& screen, Platform& platform) {
    screen.pixels.fill(0);
    screen.keyLabelLine = false;
    std::string reason;
    if (!platform.openDisplay(screen, reason)) throw RunTimeError(illegalFunctionCall);
    screen.open = true;
    repaintKeyLine(screen);
    homeTextCursor(screen);
}

void clearScreen(Screen& screen) {
    screen.pixels.fill(0);
    repaintKeyLine(screen);
    homeTextCursor(screen);
}

std::int16_t toPixelCoordinate(Single value, std::source_location where) {
#if defined(__x86_64__)
    // cvtss2si rounds by the SSE rounding mode (to nearest, ties to even) in one exact step and
    // gives 0x8000000000000000 for NaNs, infinities and magnitudes beyond 64 bits.
    long long whole = _mm_cvtss_si64(_mm_set_ss(value));
    if (whole < -2147483648LL || whole > 2147483647LL) throw RunTimeError(overflowError, where);
#else
    // The same in two steps: a whole single is exact, and a NaN fails the range test.
    const Single rounded = std::nearbyint(value);
    if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f)) throw RunTimeError(overflowError, where);
    const auto whole = static_cast<std::int64_t>(rounded);
#endif
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(whole & 0xFFFF));
}

void setPixel(Screen& screen, Single x, Single y, Integer colour) {
    int px = toPixelCoordinate(x);
    int py = toPixelCoordinate(y);
    if (px < 0 || px >= screenWidth || py < 0 || py >= screenHeight) return;
    screen.row(py)[px] = drawingColourIndex(colour);
}

}  // namespace whirl
