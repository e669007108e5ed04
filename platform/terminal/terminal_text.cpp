/*
 * Finds which console cells still show their character, paints those cells black, and works out
 * where their characters go in a coarser grid of image cells. findTextCells fills the table that
 * the other two functions read, and it has to run before blanking, because it compares the very
 * pixels that blankTextCells clears. placeText works from the table and the picture's geometry
 * alone: it groups cells into words and lines, then settles rows and columns in a forward pass
 * that spreads them and a backward pass that pulls them inside the edges.
 */
#include "platform/terminal/terminal_text.h"

#include <algorithm>
#include <array>

#include "services/font.h"

namespace whirl {

namespace {

// Code page 437: the control codes' pictures, ASCII, then the upper half.
constexpr std::array<char16_t, 32> lowCodes{0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                            0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                            0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                            0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
// Indexed by code - 128: code 219 is entry 91, U+2588, the full block.
constexpr std::array<char16_t, 128> highCodes{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Blankness is judged by the font's bits, not by the code, so every code with an empty glyph
// counts as blank.
bool blankGlyph(const Glyph& glyph) {
    return std::all_of(glyph.begin(), glyph.end(), [](std::uint8_t bits) { return bits == 0; });
}

// Whether the cell's pixels are the glyph as paintCell paints it, with the cursor's glyph
// inverting it (as the line editor shows its cursor) when one is given.
bool showsGlyph(const Screen& surface, int row, int column, const Glyph& glyph, const Glyph* cursor = nullptr) {
    // A single differing pixel rejects the cell. The highest bit of a glyph row is its leftmost
    // pixel, and pixels must be exactly textColour or 0, so the same shape in another colour is
    // graphics.
    for (int line = 0; line < cellHeight; ++line) {
        const std::uint8_t* pixels = surface.pixels.data() +
                                     static_cast<std::size_t>(row * cellHeight + line) * screenWidth +
                                     static_cast<std::size_t>(column * cellWidth);
        std::uint8_t bits = glyph[static_cast<std::size_t>(line)];
        // The XOR flips only the pixels that the cursor's glyph covers: under a cursor row of
        // 0xFF, a character row of 0x3C is expected on the screen as 0xC3. Over a blank character
        // it leaves the cursor's own shape.
        if (cursor) bits ^= (*cursor)[static_cast<std::size_t>(line)];
        for (int bit = 0; bit < cellWidth; ++bit)
            if (pixels[bit] != ((bits & (0x80 >> bit)) ? textColour : 0)) return false;
    }
    return true;
}

constexpr std::uint8_t fullBlock = 219, lowerHalfBlock = 220;  // the line editor's cursors

struct Word {
    int first = 0, length = 0;  // console columns from 0
};

}  // namespace

char32_t unicodeOfCode(std::uint8_t code) {
    if (code < 32) return lowCodes[code];
    if (code == 127) return 0x2302;
    if (code < 128) return code;
    return highCodes[static_cast<std::size_t>(code - 128)];
}

void findTextCells(const Screen& surface, TextCells& cells) {
    for (int row = 0; row < textRows; ++row)
        for (int column = 0; column < textColumns; ++column) {
            const std::size_t at = static_cast<std::size_t>(row) * textColumns + static_cast<std::size_t>(column);
            const std::uint8_t code = surface.characters[at];
            const Glyph& glyph = glyphOf(code);
            // The cursor's position counts from 1, the grid from 0.
            const bool cursorCell = row == surface.textCursor.row - 1 && column == surface.textCursor.column - 1;
            // Starts as no text (code 0) and is stored whatever the outcome, so nothing from an
            // earlier call remains in the table.
            TextCell cell;
            if (blankGlyph(glyph) && !cursorCell) {
                // never text, whatever is drawn there
            } else if (showsGlyph(surface, row, column, glyph)) {
                // A blank gets here only in the cursor's cell, when no cursor is drawn over it; it
                // stays no text.
                if (!blankGlyph(glyph)) cell.code = code;
            } else if (cursorCell) {
                // The character did not match as it is, so it is tried under each cursor shape. If
                // neither fits, the cell has been drawn over and stays graphics.
                for (const std::uint8_t cursor : {fullBlock, lowerHalfBlock})
                    if (showsGlyph(surface, row, column, glyph, &glyphOf(cursor))) {
                        // Over a blank the block itself becomes the character, not inverted. Over
                        // anything else the character is kept and marked inverse, for the half
                        // block as well as the full one.
                        cell = blankGlyph(glyph) ? TextCell{cursor, false} : TextCell{code, true};
                        break;
                    }
            }
            cells[at] = cell;
        }
}

// Changes pixels only: the characters and the cursor recorded in the surface stay, so the surface
// passed in no longer shows what it records.
void blankTextCells(const TextCells& cells, Screen& surface) {
    for (int row = 0; row < textRows; ++row)
        for (int column = 0; column < textColumns; ++column) {
            if (cells[static_cast<std::size_t>(row) * textColumns + static_cast<std::size_t>(column)].code == 0)
                continue;
            for (int line = 0; line < cellHeight; ++line)
                std::fill_n(
                    surface.pixels.begin() +
                        static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row * cellHeight + line) * screenWidth +
                                                    static_cast<std::size_t>(column * cellWidth)),
                    cellWidth, std::uint8_t{0});
        }
}

void placeText(const TextCells& cells, const CellPicture& picture, std::vector<PlacedCharacter>& placed) {
    placed.clear();
    // Where a console cell's place in the picture falls among the image's cells: a word from
    // the left edge of its first cell, a row by the middle of its cells.
    auto columnOf = [&](int consoleColumn) {
        // Multiplies before dividing, to keep the fraction as long as possible. With a picture 320
        // wide at x = 16 and cells of 8, console column 10 gives 16 + 10 * 8 * 320 / 640 = 56,
        // which is image column 7.
        return (picture.x + consoleColumn * cellWidth * picture.width / screenWidth) / picture.cellSize;
    };
    auto rowOf = [&](int consoleRow) {
        return (picture.y + (consoleRow * cellHeight + cellHeight / 2) * picture.height / screenHeight) /
               picture.cellSize;
    };
    struct Line {
        int consoleRow = 0, row = 0;
        std::vector<Word> words;
    };
    std::vector<Line> lines;
    for (int row = 0; row < textRows; ++row) {
        Line line{row, 0, {}};
        for (int column = 0; column < textColumns; ++column) {
            if (cells[static_cast<std::size_t>(row) * textColumns + static_cast<std::size_t>(column)].code == 0)
                continue;
            // A cell directly after the last word lengthens it; any gap starts a new word. Text at
            // columns 0, 1, 3 and 4 gives the words {0, 2} and {3, 2}.
            if (!line.words.empty() && line.words.back().first + line.words.back().length == column)
                ++line.words.back().length;
            else
                line.words.push_back({column, 1});
        }
        // Rows without text are left out, so neighbours in `lines` may be far apart on the
        // console; consoleRow tells whether they were adjacent.
        if (!line.words.empty()) lines.push_back(std::move(line));
    }
    // Rows: in order, the lines of a paragraph (one after another) on rows one after another, a
    // blank row at least between others; then back from the bottom.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].row = rowOf(lines[i].consoleRow);
        if (i == 0) continue;
        const int after = lines[i - 1].row + 1;
        // Adjacent console rows ignore their own scaled place and follow the line before. With a
        // picture 120 high at y = 0 and cells of 8, console rows 10, 11 and 13 scale to 5, 5 and
        // 6, and are set to 5, 6 and 8.
        lines[i].row = lines[i].consoleRow == lines[i - 1].consoleRow + 1 ? after : std::max(lines[i].row, after + 1);
    }
    for (std::size_t i = lines.size(); i-- > 0;) {
        // The last line must fit in the image and each line above must end up higher than the
        // next. With 8 rows, 5, 6 and 8 become 5, 6 and 7: the blank row between paragraphs gives
        // way first. Nothing goes above row 0, so when there are more lines than rows, several
        // share it.
        const int limit = i + 1 < lines.size() ? lines[i + 1].row - 1 : picture.rows - 1;
        lines[i].row = std::max(std::min(lines[i].row, limit), 0);
    }
    for (const Line& line : lines) {
        // Words: in order, one blank after a word where one space followed it (the words of a
        // sentence), at least one otherwise; then back from the right edge.
        std::vector<int> starts(line.words.size());
        for (std::size_t i = 0; i < line.words.size(); ++i) {
            starts[i] = columnOf(line.words[i].first);
            if (i == 0) continue;
            // The column after the previous word and one blank. At half scale with cells of 8,
            // two-letter words at console columns 10, 13 and 20 scale to 5, 6 and 10, and are set
            // to 5, 8 and 11.
            const int after = starts[i - 1] + line.words[i - 1].length + 1;
            const bool oneSpace = line.words[i - 1].first + line.words[i - 1].length + 1 == line.words[i].first;
            starts[i] = oneSpace ? after : std::max(starts[i], after);
        }
        for (std::size_t i = line.words.size(); i-- > 0;) {
            // `end` is exclusive and leaves the blank before the next word. In 12 columns, the
            // starts 5, 8 and 11 of those two-letter words become 4, 7 and 10.
            const int end = i + 1 < line.words.size() ? starts[i + 1] - 1 : picture.columns;
            starts[i] = std::max(std::min(starts[i], end - line.words[i].length), 0);
        }
        for (std::size_t i = 0; i < line.words.size(); ++i) {
            const bool oneSpace =
                i > 0 && line.words[i - 1].first + line.words[i - 1].length + 1 == line.words[i].first;
            // The single space inside a sentence is placed as a character of its own, so the cell
            // between the two words belongs to the text too. Wider gaps get none.
            if (oneSpace && starts[i] > 0 && starts[i] - 1 < picture.columns)
                placed.push_back({line.row, starts[i] - 1, ' '});
            // A word longer than the image is wide starts at column 0 and loses what passes the
            // right edge.
            for (int k = 0; k < line.words[i].length && starts[i] + k < picture.columns; ++k) {
                const TextCell& cell = cells[static_cast<std::size_t>(line.consoleRow) * textColumns +
                                             static_cast<std::size_t>(line.words[i].first + k)];
                placed.push_back({line.row, starts[i] + k, unicodeOfCode(cell.code), cell.inverse});
            }
        }
    }
}

}  // namespace whirl
