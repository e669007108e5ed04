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

// The character a cell shows: the printable code (32..126, '~' included) whose glyph it holds
// exactly in the text colours, or '\x7f' when it holds none of them.
inline char cellText(const Screen& screen, int row, int column) {
    for (int code = 32; code <= 126; ++code)
        if (cellShows(screen, row, column, static_cast<std::uint8_t>(code))) return static_cast<char>(code);
    return '\x7f';
}

// What count cells of a row show from a column on.
inline std::string textAt(const Screen& screen, int row, int column, int count) {
    std::string text;
    for (int c = column; c < column + count; ++c) text.push_back(cellText(screen, row, c));
    return text;
}

// The 80 characters a row shows.
inline std::string rowText(const Screen& screen, int row) { return textAt(screen, row, 1, textColumns); }

// The text padded with blanks to a whole row, for comparing with rowText.
inline std::string wholeRow(std::string text) {
    text.resize(textColumns, ' ');
    return text;
}

}  // namespace whirl::readback
