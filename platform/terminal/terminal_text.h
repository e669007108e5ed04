#pragma once
// The console's text as a terminal's own characters, for the symbols picture, where text drawn
// as blocks of symbols cannot be read.
//  - A text cell is a character cell of the 80 x 30 grid that still shows the character last
//    painted in it, exactly (white on black), and whose character is not blank; a cell drawn
//    over since is graphics again. The text cursor's cell shows the cursor's block (a full or
//    a lower half block) over its character: the block itself over a blank, else the character
//    in inverse colours.
//  - Its character is the code page 437 character as Unicode, in the terminal's colours of
//    the console's text.
//  - Where it goes among the picture's cells: a line's first word where its first cell lies in
//    the picture, each word whole (its characters side by side), one blank between the words
//    of a sentence (one space apart, the blank a space of the text's own) and at least one
//    between others; likewise the lines of a paragraph on rows one after another from where
//    its first line lies, a blank row at least between paragraphs. Where the picture is too
//    small to hold the text at its own size, all is pushed back from the right and bottom
//    edges of the image.
#include <cstdint>
#include <vector>

#include "services/screen.h"

namespace whirl {

// The Unicode character that shows the code page 437 code.
char32_t unicodeOfCode(std::uint8_t code);

struct TextCell {
    std::uint8_t code = 0;  // 0 where the cell is not a text cell
    bool inverse = false;   // black on white, under the cursor
    bool operator==(const TextCell&) const = default;
};
using TextCells = std::array<TextCell, textColumns * textRows>;
void findTextCells(const Screen& surface, TextCells& cells);
// Paints the text cells black, for the picture without its text.
void blankTextCells(const TextCells& cells, Screen& surface);

struct PlacedCharacter {
    int row = 0, column = 0;  // among the image's cells, from 0
    char32_t character = 0;
    bool inverse = false;
};

// The picture, in pixels of `cellSize` x `cellSize` cells, at (x, y) of an image of
// columns x rows cells.
struct CellPicture {
    int x = 0, y = 0, width = 1, height = 1;
    int cellSize = 8;
    int columns = 1, rows = 1;
};

// Where each text cell's character goes.
void placeText(const TextCells& cells, const CellPicture& picture, std::vector<PlacedCharacter>& placed);

}  // namespace whirl
