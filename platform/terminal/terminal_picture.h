#pragma once
// The 640 x 480 picture as the bytes that draw it in a terminal, through libchafa.
//  - Sixel, the kitty protocol and iTerm2 images draw pixels: the image covers the terminal's
//    cells less the last row (where an image's end would scroll the screen; for sixel, whole
//    rows of six), and the picture stands in it as in a window of its size: placed as
//    placePicture says and drawn by the PictureScaler (picture_scaler.h), whole factors where
//    they nearly fill it, else the largest 4:3 picture, never blended, one-pixel lines whole.
//    The rest is black.
//  - Symbols draw cells: each cell a block or line symbol in two of the terminal's 16 colours
//    (libchafa's choice of symbol and colours for the cell), the picture 4:3 by the cells' own
//    shape (1 x 2 when the terminal does not tell it), which the scaler fills. The console's
//    text goes as characters over them, where it lies in the picture (terminal_text.h).
//  - What changed is found from the surface's record of what it painted (Screen::changes) and
//    the scaler's own record of what it drew, never by comparing the whole surface.
//  - Whatever size the terminal reports, the image is at most pictureBudgetWidth x
//    pictureBudgetHeight pixels (8 x 8 a cell for symbols), on the middle cells of a larger
//    terminal, and no cell is taken to be larger than largestCell: a huge terminal costs no
//    more than a large one.
//  - Only what changed since the last picture is sent: the changed cell rows as sixel bands,
//    the changed pixel rows as edits of the kitty image (terminal_kitty.h) where the terminal
//    edits images, else the whole image, the changed cell rows as iTerm2 images over the ones
//    before, the changed cells as symbols.
//  - libchafa chooses the symbols; the sixel bands (terminal_sixel.h), the kitty commands and
//    the iTerm2 images (PNGs of the screen palette, terminal_iterm.h) are made here, from the
//    colour indices as they are.
//  - The colours are the screen palette's: the images carry them exactly, the sixel colour
//    registers are defined as the screen palette, and for symbols the picture is handed over
//    in the 16 colours that libchafa knows, so that it only matches them and never searches a
//    palette.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/picture_scaler.h"
#include "platform/terminal/terminal_text.h"
#include "services/screen.h"

namespace whirl {

enum class PictureMode { sixel, kitty, iterm2, symbols };

const char* pictureModeName(PictureMode mode);

struct TerminalGrid {
    int columns = 80, rows = 24;
    int cellWidth = 0, cellHeight = 0;  // pixels; 0 when the terminal does not tell
    bool operator==(const TerminalGrid&) const = default;
};

// What the terminal was found to do, beyond its kind of picture.
struct TerminalTraits {
    bool imageEdits = false;          // edits kitty images in place (kitty itself); else they go whole
    bool synchronizedOutput = false;  // holds back what comes between the marks of mode 2026
};

// The terminal's index of each screen colour: blue and red, cyan and brown change places.
constexpr std::uint8_t terminalColourOf(int colour) {
    constexpr std::uint8_t indices[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    return indices[colour & 15];
}

// The cell size assumed for pixel pictures when the terminal does not tell it.
constexpr int assumedCellWidth = 8, assumedCellHeight = 16;
constexpr int pictureBudgetWidth = 4096, pictureBudgetHeight = 3072;
constexpr int largestCell = 512;

class TerminalPicture {
public:
    explicit TerminalPicture(PictureMode mode, TerminalTraits traits = {});
    ~TerminalPicture();
    TerminalPicture(const TerminalPicture&) = delete;
    TerminalPicture& operator=(const TerminalPicture&) = delete;

    // A new grid: everything is sent again with the next picture.
    void layOut(const TerminalGrid& grid);
    // Forgets what the terminal shows (after clearing it): the next picture is whole.
    void forget();
    // Appends what brings the terminal from the last picture to the surface; false, with nothing
    // appended, when nothing changed.
    bool draw(const Screen& surface, std::string& out);

    PictureMode mode() const { return pictureMode; }
    // The image in terminal pixels (cells for symbols: 8 x 8 each) and the picture in it.
    int imageWidth() const { return width; }
    int imageHeight() const { return height; }
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Area picture() const { return placed; }

private:
    struct Chafa;
    void drawSixel(std::string& out);
    void drawKitty(std::string& out);
    void drawImage(std::string& out);
    void drawSymbols(std::string& out);

    PictureMode pictureMode;
    TerminalTraits traits;
    std::unique_ptr<Chafa> chafa;
    TerminalGrid grid;
    int cellWidth = 8, cellHeight = 16;  // of the image, in its pixels
    int firstColumn = 0, firstRow = 0;   // the cells that the image covers, counted from 0
    int columns = 1, rows = 1;
    int width = 0, height = 0;
    Area placed;
    // The picture drawn by the scaler of every binding, into an image of the palette's indices,
    // then as bytes for the encoders.
    std::unique_ptr<PictureScaler> scaler;
    std::vector<std::uint32_t> frame;
    std::vector<std::uint8_t> image;  // colour indices, as last sent
    std::vector<bool> changedRows;    // image rows changed since last sent
    RowSpans touched{};               // what the surface noted since the last picture
    bool whole = true;
    // Symbols as last sent, per cell: the character and the two terminal colours.
    struct Cell {
        std::uint32_t character = 0;
        int foreground = -1, background = -1;
        bool operator==(const Cell&) const = default;
    };
    std::vector<Cell> cells;
    std::vector<Cell> symbolCells;  // the symbols for the picture without its text
    TextCells textCells;
    std::unique_ptr<Screen> textless;  // the surface with its text cells blank
    // The kitty image as last sent, in RGB, and whether the terminal has it.
    std::vector<std::uint8_t> kittyPixels;
    bool kittyShown = false;
};

}  // namespace whirl
