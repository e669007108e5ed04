/*
 * Encodes a rectangle of colour indices as a sixel string in two passes over the pixels. The first
 * finds which colours occur, so that their registers are defined ahead of the picture data. The
 * second takes six rows at a time, sorts their pixels into one bit mask per colour and column, and
 * writes the masks colour by colour.
 */
#include "platform/terminal/terminal_sixel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "services/screen.h"

namespace whirl {

namespace {

// Rounds to the nearest percent, 127 being about half of 255: 170 gives 17127 / 255 = 67, where
// plain division would give 66.
int percentOf(std::uint8_t value) { return (value * 100 + 127) / 255; }

// Takes no negative value. The digits come out last first, so they are buffered and read back; the
// do loop runs once even for 0, which colour 0 needs.
void appendNumber(std::string& out, int value) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0) out += digits[--count];
}

// `count` copies of the sixel character: run-length coded once that is shorter.
void appendRun(std::string& out, char sixel, int count) {
    // Four is the first count that gains: "!4?" is three characters against four, while three
    // copies would only tie. A count of 0 appends nothing.
    if (count > 3) {
        out += '!';
        appendNumber(out, count);
        out += sixel;
    } else {
        out.append(static_cast<std::size_t>(count), sixel);
    }
}

}  // namespace

void appendSixel(std::string& out, const std::uint8_t* indices, int width, int height, int pitch) {
    if (width <= 0 || height <= 0) return;
    const auto w = static_cast<std::size_t>(width);
    // Which colours the image uses, for their definitions.
    std::array<bool, 16> used{};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = indices + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch);
        for (std::size_t x = 0; x < w; ++x) used[row[x] & 15] = true;
    }
    out += "\x1bP0;1;0q\"1;1;";
    appendNumber(out, width);
    out += ';';
    appendNumber(out, height);
    for (int c = 0; c < 16; ++c) {
        if (!used[static_cast<std::size_t>(c)]) continue;
        const RgbColour& rgb = screenPalette[static_cast<std::size_t>(c)];
        out += '#';
        appendNumber(out, c);
        out += ";2;";
        appendNumber(out, percentOf(rgb.red));
        out += ';';
        appendNumber(out, percentOf(rgb.green));
        out += ';';
        appendNumber(out, percentOf(rgb.blue));
    }
    // For each colour, its six bits in each column of the band, and the columns it spans.
    std::vector<std::uint8_t> bits(16 * w, 0);
    for (int top = 0; top < height; top += 6) {
        std::array<int, 16> first, last;
        first.fill(width);
        last.fill(-1);
        // A height of 16 gives bands of 6, 6 and 4 rows; the bits of the two missing rows stay 0.
        const int rows = std::min(6, height - top);
        for (int r = 0; r < rows; ++r) {
            const std::uint8_t* row = indices + static_cast<std::size_t>(top + r) * static_cast<std::size_t>(pitch);
            // The band's top row is the lowest bit.
            const auto bit = static_cast<std::uint8_t>(1 << r);
            for (std::size_t x = 0; x < w; ++x) bits[static_cast<std::size_t>(row[x] & 15) * w + x] |= bit;
        }
        for (int c = 0; c < 16; ++c) {
            const std::uint8_t* colourBits = bits.data() + static_cast<std::size_t>(c) * w;
            const std::uint8_t* from = std::find_if(colourBits, colourBits + w, [](std::uint8_t b) { return b != 0; });
            if (from == colourBits + w) continue;
            first[static_cast<std::size_t>(c)] = static_cast<int>(from - colourBits);
            // This needs no lower bound, since a set column was found above.
            int end = width;
            while (colourBits[end - 1] == 0) --end;
            last[static_cast<std::size_t>(c)] = end - 1;
        }
        bool firstColour = true;
        for (int c = 0; c < 16; ++c) {
            if (last[static_cast<std::size_t>(c)] < 0) continue;
            std::uint8_t* colourBits = bits.data() + static_cast<std::size_t>(c) * w;
            // '$' goes back to the band's left edge, so each colour skips its own empty columns
            // again.
            if (!firstColour) out += '$';
            firstColour = false;
            out += '#';
            appendNumber(out, c);
            const int from = first[static_cast<std::size_t>(c)], to = last[static_cast<std::size_t>(c)];
            if (from > 0) appendRun(out, '?', from);
            for (int x = from; x <= to;) {
                const std::uint8_t value = colourBits[x];
                int run = x + 1;
                while (run <= to && colourBits[run] == value) ++run;
                // A mask of 5 (rows 0 and 2) becomes '?' + 5 = 'D'; a full column, 63, becomes
                // '~'.
                appendRun(out, static_cast<char>('?' + value), run - x);
                x = run;
            }
            // The next band ORs into the same masks, so they must be zero again; outside this span
            // they already are.
            std::memset(colourBits + from, 0, static_cast<std::size_t>(to - from + 1));
        }
        // '-' moves down to the next band, so none follows the last.
        if (top + 6 < height) out += '-';
    }
    out += "\x1b\\";
}

}  // namespace whirl
