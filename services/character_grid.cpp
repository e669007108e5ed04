/*
 * Paints text cells into the picture and records each code in screen.characters, so that pixels
 * and characters stay in step. All drawing goes through paintCell, the key line's included. Rows
 * and columns count from 1, the arrays from 0.
 */
#include <cassert>
#include <string_view>

#include "services/font.h"
#include "services/screen.h"

namespace whirl {

void paintCell(Screen& screen, int row, int column, std::uint8_t code) {
    assert(row >= 1 && row <= textRows && column >= 1 && column <= textColumns &&
           "paintCell: a caller computed a cell off the 80 x 30 grid");
    const Glyph& glyph = glyphOf(code);
    const int left = (column - 1) * cellWidth;
    const int top = (row - 1) * cellHeight;
    for (int line = 0; line < cellHeight; ++line) {
        std::uint8_t* pixels = screen.pixels.data() + static_cast<std::size_t>(top + line) * screenWidth + left;
        // The glyph's top bit is the leftmost pixel; clear bits are painted 0, so a cell replaces
        // what was under it.
        for (int bit = 0; bit < cellWidth; ++bit) pixels[bit] = (glyph[line] & (0x80 >> bit)) ? textColour : 0;
    }
    screen.changes.note(left, top, left + cellWidth - 1, top + cellHeight - 1);
    screen.characters[static_cast<std::size_t>(row - 1) * textColumns + static_cast<std::size_t>(column - 1)] = code;
}

void homeTextCursor(Screen& screen) { screen.textCursor = TextCursor{1, 1}; }

void repaintKeyLine(Screen& screen) {
    // Blanked even when the labels are off, which is how switching them off erases them.
    for (int column = 1; column <= textColumns; ++column) paintCell(screen, textRows, column, ' ');
    if (!screen.keyLabelLine) return;
    for (int slot = 1; slot <= 10; ++slot) {
        // Slot 1 starts at column 1 and slot 10 at 8 * 10 - 7 = 73, so "10" fills columns 73 and
        // 74.
        std::string_view label = slot < 10 ? std::string_view("123456789").substr(slot - 1, 1) : "10";
        for (std::size_t i = 0; i < label.size(); ++i)
            paintCell(screen, textRows, 8 * slot - 7 + static_cast<int>(i), static_cast<std::uint8_t>(label[i]));
    }
}

}  // namespace whirl
