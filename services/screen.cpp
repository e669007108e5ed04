#include "services/screen.h"

#include <cstdint>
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

void detail::raiseCoordinateOverflow(std::source_location where) { throw RunTimeError(overflowError, where); }

void setPixel(Screen& screen, Single x, Single y, Integer colour) {
    int px = toPixelCoordinate(x);
    int py = toPixelCoordinate(y);
    if (px < 0 || px >= screenWidth || py < 0 || py >= screenHeight) return;
    screen.row(py)[px] = drawingColourIndex(colour);
}

}  // namespace whirl
