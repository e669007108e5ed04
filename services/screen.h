#pragma once
// The 640 x 480 surface of colour indices and the 80 x 30 character grid laid over it.
//  - Coordinates arrive as singles and become pixels by toPixelCoordinate: round to nearest
//    (ties to even) into 32 bits, then keep the low 16 bits as a signed value.
//  - Drawing colour: -1 in drawLine and drawCircle means 15; otherwise the low 8 bits count and
//    16..255 draw as 15. Every written pixel takes the colour, so colour 0 erases.
//  - Whatever falls outside x 0..639, y 0..479 is skipped without a message; line ends are
//    included; a clipped line is the run between its clipped ends.
//  - Faults: a coordinate that is not finite or does not round into 32 bits, and the clipping
//    check for segments spanning 8192 pixels or more, are "Overflow"; drawCircle refuses a colour
//    below -1 or a negative radius ("Illegal function call") and a radius above 32767 ("Overflow").
#include <array>
#include <cmath>
#include <cstdint>
#include <source_location>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "services/numeric.h"

namespace whirl {

class Platform;

constexpr int screenWidth = 640;
constexpr int screenHeight = 480;
constexpr int cellWidth = 8;
constexpr int cellHeight = 16;
constexpr int textColumns = 80;
constexpr int textRows = 30;
constexpr int textWindowRows = 29;  // row 30 belongs to the key label line
constexpr std::uint8_t textColour = 15;

struct RgbColour {
    std::uint8_t red, green, blue;
};
constexpr std::array<RgbColour, 16> screenPalette{{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

// Row 1..29; column 1..81, where 81 is the pending place after a full row.
struct TextCursor {
    int row = 1;
    int column = 1;
};

struct PixelPoint {
    std::int16_t x;
    std::int16_t y;
};

// The columns first .. last of one surface row; none when last < first.
struct RowSpan {
    int first = screenWidth, last = -1;
};
using RowSpans = std::array<RowSpan, screenHeight>;
// The same for each band of ScreenChanges::bandRows rows, all of its rows alike.
constexpr int changeBandRows = 8;
static_assert(screenHeight % changeBandRows == 0);
using BandSpans = std::array<RowSpan, screenHeight / changeBandRows>;

// What drawing and text touched since the display last looked, so that it looks only there. Each
// line, point, circle and character cell notes the rectangle it painted in (a few instructions);
// taking them gives the columns touched in each band of `bandRows` rows, as the span of the band
// or of each of its rows (a display narrows them to what differs from its last picture, if it
// keeps one).
// Past `capacity` notes between two looks the whole surface counts as touched: nobody looked for
// that long (or nobody looks at all).
class ScreenChanges {
public:
    static constexpr int capacity = 2048;
    static constexpr int bandRows = changeBandRows;

    // Columns left .. right of rows top .. bottom, all on the surface.
    void note(int left, int top, int right, int bottom) {
        if (everything) return;
        if (count == capacity) [[unlikely]] {
            everything = true;
            return;
        }
        notes[static_cast<std::size_t>(count++)] = {static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                                                    static_cast<std::int16_t>(right),
                                                    static_cast<std::int16_t>(bottom)};
    }
    void noteEverything() {
        everything = true;
        count = 0;
    }
    // The columns of every row touched since the last call, which are then forgotten.
    void take(RowSpans& spans);
    // The same by bands, for a display that looks at a band's rows together (the picture scaler).
    void take(BandSpans& bands);

private:
    struct Note {
        std::int16_t left, top, right, bottom;
    };
    std::array<Note, capacity> notes{};
    int count = 0;
    bool everything = true;  // nothing has been shown yet
};

struct Screen {
    std::array<std::uint8_t, screenWidth * screenHeight> pixels{};
    TextCursor textCursor;
    bool keyLabelLine = false;
    bool open = false;
    // The code last painted in each character cell, row by row, for a display that shows text
    // as text (the pixels may have been drawn over since).
    std::array<std::uint8_t, textColumns * textRows> characters{};
    // Kept by every operation that paints, taken by the display that shows the surface (through
    // the surface it was given to show, hence mutable). Whoever writes `pixels` directly notes
    // what it wrote; row() notes its whole row.
    mutable ScreenChanges changes;

    std::uint8_t pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * screenWidth + x]; }
    std::uint8_t* row(int y) {
        changes.note(0, y, screenWidth - 1, y);
        return pixels.data() + static_cast<std::size_t>(y) * screenWidth;
    }
};

// Raises "Illegal function call" when the platform has no display for the surface.
void openScreen(Screen& screen, Platform& platform);
void clearScreen(Screen& screen);

namespace detail {
[[noreturn]] void raiseCoordinateOverflow(std::source_location where);
}

// Inline: every line converts four of them.
inline std::int16_t toPixelCoordinate(Single value, std::source_location where = std::source_location::current()) {
#if defined(__x86_64__)
    // cvtss2si rounds by the SSE rounding mode (to nearest, ties to even) in one exact step and
    // gives 0x8000000000000000 for NaNs, infinities and magnitudes beyond 64 bits.
    long long whole = _mm_cvtss_si64(_mm_set_ss(value));
    if (whole < -2147483648LL || whole > 2147483647LL) [[unlikely]]
        detail::raiseCoordinateOverflow(where);
#else
    // The same in two steps: a whole single is exact, and a NaN fails the range test.
    const Single rounded = std::nearbyint(value);
    if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f)) [[unlikely]]
        detail::raiseCoordinateOverflow(where);
    const auto whole = static_cast<std::int64_t>(rounded);
#endif
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(whole & 0xFFFF));
}

void setPixel(Screen& screen, Single x, Single y, Integer colour);
void drawLine(Screen& screen, Single x1, Single y1, Single x2, Single y2, Integer colour);
void drawCircle(Screen& screen, Single x, Single y, Single radius, Integer colour);

// The integer parts, for callers that already hold pixel coordinates.
// Returns false when the segment lies wholly outside; moves the ends onto the edges otherwise.
bool clipSegment(PixelPoint& p, PixelPoint& q);
void paintSegment(Screen& screen, PixelPoint a, PixelPoint b, std::uint8_t colourIndex);

// Character grid: rows 1..30, columns 1..80.
void paintCell(Screen& screen, int row, int column, std::uint8_t code);
void homeTextCursor(Screen& screen);
void repaintKeyLine(Screen& screen);

}  // namespace whirl
