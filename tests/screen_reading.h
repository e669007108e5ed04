#pragma once
// Reading the surface back in tests: which pixels hold a colour, and which text a row shows.
#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "services/font.h"
#include "services/screen.h"

namespace whirl::readback {

using PixelSet = std::set<std::pair<int, int>>;

// Every pixel that differs from the background colour.
inline PixelSet pixelsNotOf(const Screen& screen, std::uint8_t background) {
    PixelSet found;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            if (screen.pixel(x, y) != background) found.insert({x, y});
    return found;
}

// Whether the cell holds exactly the glyph of the code in the text colours.
inline bool cellShows(const Screen& screen, int row, int column, std::uint8_t code) {
    const Glyph& glyph = glyphOf(code);
    for (int line = 0; line < cellHeight; ++line)
        for (int bit = 0; bit < cellWidth; ++bit) {
            std::uint8_t expected = (glyph[line] & (0x80 >> bit)) ? textColour : 0;
            if (screen.pixel((column - 1) * cellWidth + bit, (row - 1) * cellHeight + line) != expected) return false;
        }
    return true;
}

// The 80 characters a row shows; a cell that holds no printable character reads as '\x7f'.
inline std::string rowText(const Screen& screen, int row) {
    std::string text;
    for (int column = 1; column <= textColumns; ++column) {
        char shown = '\x7f';
        for (int code = 32; code <= 126; ++code)
            if (cellShows(screen, row, column, static_cast<std::uint8_t>(code))) {
                shown = static_cast<char>(code);
                break;
            }
        text.push_back(shown);
    }
    return text;
}

// The text padded with blanks to a whole row, for comparing with rowText.
inline std::string wholeRow(std::string text) {
    text.resize(textColumns, ' ');
    return text;
}

}  // namespace whirl::readback
