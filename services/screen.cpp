#include "services/screen.h"

#include <immintrin.h>

#include <string>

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
    // cvtss2si rounds by the SSE rounding mode (to nearest, ties to even) in one exact step and
    // gives 0x8000000000000000 for NaNs, infinities and magnitudes beyond 64 bits.
    long long whole = _mm_cvtss_si64(_mm_set_ss(value));
    if (whole < -2147483648LL || whole > 2147483647LL) throw RunTimeError(overflowError, where);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(whole & 0xFFFF));
}

void setPixel(Screen& screen, Single x, Single y, Integer colour) {
    int px = toPixelCoordinate(x);
    int py = toPixelCoordinate(y);
    if (px < 0 || px >= screenWidth || py < 0 || py >= screenHeight) return;
    screen.row(py)[px] = drawingColourIndex(colour);
}

}  // namespace whirl
