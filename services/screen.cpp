#include "services/screen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "services/drawing_colour.h"
#include "services/platform.h"

namespace whirl {

namespace {

// Four bands at a time, in pairs of 16-bit lanes: screenWidth - first and last + 1, so that an
// untouched band holds 0 in both and a note raises both by a maximum.
using BandLanes = std::int16_t __attribute__((vector_size(16)));
constexpr int bandsAtOnce = 4;
constexpr int bandCount = screenHeight / ScreenChanges::bandRows;

// For each count of bands, the lanes of the first four of them.
constexpr auto firstBands = [] {
    std::array<std::array<std::int16_t, 2 * bandsAtOnce>, bandCount + 1> masks{};
    for (int count = 0; count <= bandCount; ++count)
        for (int lane = 0; lane < 2 * std::min(count, bandsAtOnce); ++lane)
            masks[static_cast<std::size_t>(count)][static_cast<std::size_t>(lane)] = -1;
    return masks;
}();

}  // namespace

void ScreenChanges::take(BandSpans& bands) {
    if (everything) {
        bands.fill(RowSpan{0, screenWidth - 1});
    } else {
        // Room past the last band for a whole group of lanes.
        std::array<std::int16_t, 2 * (bandCount + bandsAtOnce)> reach{};
        const auto raise = [&](unsigned band, int reaching, int fromRight, int pastLast) {
            const auto left = static_cast<std::int16_t>(fromRight), right = static_cast<std::int16_t>(pastLast);
            const BandLanes note{left, right, left, right, left, right, left, right};
            for (; reaching > 0; band += bandsAtOnce, reaching -= bandsAtOnce) {
                BandLanes within, reached;
                std::memcpy(&within, firstBands[static_cast<std::size_t>(reaching)].data(), sizeof within);
                std::memcpy(&reached, reach.data() + 2 * band, sizeof reached);
                const BandLanes raised = note & within;
                reached = reached > raised ? reached : raised;
                std::memcpy(reach.data() + 2 * band, &reached, sizeof reached);
            }
        };
        // Notes that follow each other in the same bands (a segment erased and drawn again, a
        // line and the next) are merged first. (One band at a time, a line's note cost some fifty
        // instructions: most reach into three bands or more.)
        unsigned heldTop = 0, heldBottom = 0;
        int heldLeft = 0, heldRight = 0;
        for (int i = 0; i < count; ++i) {
            const Note& note = notes[static_cast<std::size_t>(i)];
            // On the surface, so never negative: the bands by a shift.
            const auto top = static_cast<unsigned>(note.top) / bandRows;
            const auto bottom = static_cast<unsigned>(note.bottom) / bandRows;
            const int left = screenWidth - note.left, right = note.right + 1;
            if (top == heldTop && bottom == heldBottom) {
                heldLeft = std::max(heldLeft, left);
                heldRight = std::max(heldRight, right);
                continue;
            }
            raise(heldTop, static_cast<int>(heldBottom - heldTop) + 1, heldLeft, heldRight);
            heldTop = top;
            heldBottom = bottom;
            heldLeft = left;
            heldRight = right;
        }
        raise(heldTop, static_cast<int>(heldBottom - heldTop) + 1, heldLeft, heldRight);
        for (std::size_t band = 0; band < bands.size(); ++band)
            bands[band] = RowSpan{screenWidth - reach[2 * band], reach[2 * band + 1] - 1};
    }
    everything = false;
    count = 0;
}

void ScreenChanges::take(RowSpans& spans) {
    BandSpans bands;
    take(bands);
    for (int y = 0; y < screenHeight; ++y)
        spans[static_cast<std::size_t>(y)] = bands[static_cast<std::size_t>(y / bandRows)];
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
