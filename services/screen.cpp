/*
 * Opens, clears and plots on the surface of colour indices, and tells the display what changed.
 * Painting here also notes the area it touched. Taking the notes widens them to bands of rows and
 * forgets them, so a second take with nothing painted between yields empty spans.
 */
#include "services/screen.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "services/drawing_colour.h"
#include "services/platform.h"

namespace whirl {

void ScreenChanges::take(RowSpans& spans) {
    if (everything) {
        spans.fill(RowSpan{0, screenWidth - 1});
    } else {
        constexpr int bands = (screenHeight + bandRows - 1) / bandRows;
        std::array<RowSpan, bands> touched{};
        // A note on rows 7..8 touches bands 0 and 1, so rows 0..15 all get its columns; an
        // untouched band keeps 640 .. -1, which is empty.
        for (int i = 0; i < count; ++i) {
            const Note& note = notes[static_cast<std::size_t>(i)];
            for (int band = note.top / bandRows; band <= note.bottom / bandRows; ++band) {
                RowSpan& span = touched[static_cast<std::size_t>(band)];
                span.first = std::min<int>(span.first, note.left);
                span.last = std::max<int>(span.last, note.right);
            }
        }
        for (int y = 0; y < screenHeight; ++y)
            spans[static_cast<std::size_t>(y)] = touched[static_cast<std::size_t>(y / bandRows)];
    }
    everything = false;
    count = 0;
}

void openScreen(Screen& screen, Platform& platform) {
    screen.pixels.fill(0);
    screen.changes.noteEverything();
    screen.keyLabelLine = false;
    std::string reason;
    // The throw comes before the surface is marked open, so a failed opening never sets the flag.
    if (!platform.openDisplay(screen, reason)) throw RunTimeError(illegalFunctionCall);
    screen.open = true;
    repaintKeyLine(screen);
    homeTextCursor(screen);
}

void clearScreen(Screen& screen) {
    screen.pixels.fill(0);
    screen.changes.noteEverything();
    repaintKeyLine(screen);
    homeTextCursor(screen);
}

void detail::raiseCoordinateOverflow(std::source_location where) { throw RunTimeError(overflowError, where); }

void setPixel(Screen& screen, Single x, Single y, Integer colour) {
    // Both conversions precede the range test, so an overflowing y faults even when x is off the
    // surface.
    int px = toPixelCoordinate(x);
    int py = toPixelCoordinate(y);
    if (px < 0 || px >= screenWidth || py < 0 || py >= screenHeight) return;
    screen.pixels[static_cast<std::size_t>(py) * screenWidth + static_cast<std::size_t>(px)] =
        drawingColourIndex(colour);
    screen.changes.note(px, py, px, py);
}

}  // namespace whirl
