/*
 * Turns the 16-colour screen into the bytes that show it in a terminal, as sixels, kitty images,
 * iTerm2 images or coloured characters. layOut fixes the geometry and sizes the buffers. Each draw
 * then passes the touched parts of the surface through the scaler into `frame`, narrows them to
 * colour numbers in `image` and notes the rows in `changedRows`, from which the mode's own method
 * picks what to send. `cells` and `kittyShown` record what the terminal already holds, so output
 * can be limited to differences; layOut and forget reset that record and set `whole`, which makes
 * the next draw start afresh.
 */
#include "platform/terminal/terminal_picture.h"

#include "platform/host/picture_fit.h"
#include "platform/terminal/terminal_iterm.h"
#include "platform/terminal/terminal_kitty.h"
#include "platform/terminal/terminal_sixel.h"
#include "platform/terminal/terminal_text.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <numeric>

namespace whirl {

const char* pictureModeName(PictureMode mode) {
    switch (mode) {
        case PictureMode::sixel: return "sixel";
        case PictureMode::kitty: return "kitty";
        case PictureMode::iterm2: return "iterm2";
        case PictureMode::symbols: return "symbols";
    }
    // A value that none of the cases names is reported as symbols.
    return "symbols";
}

namespace {

using Rgba = std::array<std::uint8_t, 4>;

void appendNumber(std::string& out, int value) { out += std::to_string(value); }

// The terminal counts rows and columns from 1, so callers holding positions from 0 add 1 to each.
void moveCursor(std::string& out, int row, int column) {
    out += "\x1b[";
    appendNumber(out, row);
    out += ';';
    appendNumber(out, column);
    out += 'H';
}

// One character as one to four bytes of UTF-8: the first byte's high bits tell the length, and
// each later byte carries six bits. The block U+2588 takes the third branch and becomes E2 96 88.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// The libchafa objects that outlive a single draw, together with the colours to hand to it. The
// struct holds one reference to each object and gives it back in the destructor; a copy would give
// it back twice, so copying is deleted.
struct TerminalPicture::Chafa {
    ChafaTermInfo* terminal = nullptr;
    ChafaSymbolMap* symbols = nullptr;
    // What libchafa takes each screen colour to be: its own colour for the terminal's index of
    // it where the terminal's palette is used (sixel, symbols), else the screen palette.
    std::array<Rgba, 16> handedOver{};

    Chafa(PictureMode mode) {
        terminal = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
        symbols = chafa_symbol_map_new();
        chafa_symbol_map_add_by_tags(
            symbols,
            static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER | CHAFA_SYMBOL_TAG_SPACE |
                                         CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_QUAD | CHAFA_SYMBOL_TAG_HALF));
        // Removal has to follow the adding, since a symbol may carry several tags. A double-width
        // symbol would spill into the next column, while drawSymbols counts on each character
        // filling exactly one cell.
        chafa_symbol_map_remove_by_tags(symbols,
                                        static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_BAD));
        const bool indexed = mode == PictureMode::symbols;
        ChafaCanvasConfig* config = chafa_canvas_config_new();
        chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16);
        chafa_canvas_config_set_geometry(config, 1, 1);
        // A canvas of a single cell, used to ask libchafa for its palette: a colour number written
        // to the cell raw is read back as the RGB value libchafa holds for it.
        ChafaCanvas* probe = chafa_canvas_new(config);
        for (int c = 0; c < 16; ++c) {
            const RgbColour& screen = screenPalette[static_cast<std::size_t>(c)];
            std::uint32_t rgb = std::uint32_t{screen.red} << 16 | std::uint32_t{screen.green} << 8 | screen.blue;
            if (indexed) {
                int foreground = 0, background = 0;
                // Foreground and background are set alike, so either one read back gives the
                // answer.
                chafa_canvas_set_raw_colors_at(probe, 0, 0, terminalColourOf(c), terminalColourOf(c));
                chafa_canvas_get_colors_at(probe, 0, 0, &foreground, &background);
                rgb = static_cast<std::uint32_t>(foreground);
            }
            // The colour is packed as 0xRRGGBB; the casts to a byte cut off the higher parts.
            // Alpha is 255, fully opaque, so no pixel counts as transparent.
            handedOver[static_cast<std::size_t>(c)] = {static_cast<std::uint8_t>(rgb >> 16),
                                                       static_cast<std::uint8_t>(rgb >> 8),
                                                       static_cast<std::uint8_t>(rgb), 255};
        }
        chafa_canvas_unref(probe);
        chafa_canvas_config_unref(config);
    }
    ~Chafa() {
        chafa_symbol_map_unref(symbols);
        chafa_term_info_unref(terminal);
    }
    Chafa(const Chafa&) = delete;
    Chafa& operator=(const Chafa&) = delete;

    // Draws the RGBA pixels on a new canvas of the mode, with no scaling, dithering or search.
    ChafaCanvas* canvasOf(ChafaPixelMode pixelMode, const std::vector<std::uint8_t>& rgba, int w, int h, int cellW,
                          int cellH) const {
        // The caller owns the canvas returned and must unref it. `w` and `h` should be multiples
        // of the cell size, as the divisions for the geometry drop any remainder, and the pixels
        // must lie without gaps, w * 4 bytes to a row.
        ChafaCanvasConfig* config = chafa_canvas_config_new();
        chafa_canvas_config_set_pixel_mode(config, pixelMode);
        chafa_canvas_config_set_canvas_mode(
            config, pixelMode == CHAFA_PIXEL_MODE_SIXELS || pixelMode == CHAFA_PIXEL_MODE_SYMBOLS
                        ? CHAFA_CANVAS_MODE_INDEXED_16
                        : CHAFA_CANVAS_MODE_TRUECOLOR);
        chafa_canvas_config_set_cell_geometry(config, cellW, cellH);
        chafa_canvas_config_set_geometry(config, w / cellW, h / cellH);
        chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
        chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
        chafa_canvas_config_set_symbol_map(config, symbols);
        ChafaCanvas* canvas = chafa_canvas_new(config);
        // The canvas keeps a private copy of its configuration, so this reference can go before
        // the drawing starts.
        chafa_canvas_config_unref(config);
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), w, h, w * 4);
        return canvas;
    }

    void print(ChafaCanvas* canvas, std::string& out) const {
        GString* printed = chafa_canvas_print(canvas, terminal);
        out.append(printed->str, printed->len);
        g_string_free(printed, TRUE);
    }
};

// Laying out the default grid at once gives the buffers and the scaler a valid state, so a draw
// works even before the real size of the terminal is known.
TerminalPicture::TerminalPicture(PictureMode mode, TerminalTraits terminalTraits)
    : pictureMode(mode), traits(terminalTraits), chafa(std::make_unique<Chafa>(mode)) {
    layOut(grid);
}

// Defined here, where Chafa is a complete type, because the unique_ptr to it needs that to delete
// it.
TerminalPicture::~TerminalPicture() = default;

// Derives everything that depends on the terminal's size. The order matters: the cell size must be
// set before useCells, which reads it, and `placed` and the buffers follow from the width and
// height that useCells gives. Whatever was shown before counts as lost, so the next draw sends the
// whole picture.
void TerminalPicture::layOut(const TerminalGrid& newGrid) {
    grid = newGrid;
    grid.columns = std::max(grid.columns, 1);
    grid.rows = std::max(grid.rows, 1);
    grid.cellWidth = std::clamp(grid.cellWidth, 0, largestCell);
    grid.cellHeight = std::clamp(grid.cellHeight, 0, largestCell);
    // The image's cells: as many as the budget has room for, in the middle of the free ones.
    auto useCells = [&](int freeRows) {
        columns = std::min(grid.columns, pictureBudgetWidth / cellWidth);
        rows = std::min(freeRows, pictureBudgetHeight / cellHeight);
        // An odd cell left over goes to the right or the bottom: 81 free columns with 80 used give
        // firstColumn 0.
        firstColumn = (grid.columns - columns) / 2;
        firstRow = (freeRows - rows) / 2;
        width = columns * cellWidth;
        height = rows * cellHeight;
    };
    if (pictureMode == PictureMode::symbols) {
        // libchafa's symbols are patterns of 8 x 8 pixels, so each character cell gets that many
        // image pixels, whatever its real shape.
        cellWidth = cellHeight = 8;
        useCells(grid.rows);
        // The picture's shape in the terminal's own pixels, then in the cells' 8 x 8.
        const long long realCellWidth = grid.cellWidth > 0 ? grid.cellWidth : 1;
        // With no cell size known, a cell is taken to be twice as high as wide. For 80 columns and
        // 25 rows that makes 80 x 50 units; 4:3 within them is 66 x 50, which becomes 528 x 200 of
        // the image's 640 x 200 pixels, and centring then puts placed.x at 56.
        const long long realCellHeight = grid.cellHeight > 0 ? grid.cellHeight : 2;
        long long realWidth = columns * realCellWidth, realHeight = rows * realCellHeight;
        if (realWidth * 3 <= realHeight * 4)
            realHeight = realWidth * 3 / 4;
        else
            realWidth = realHeight * 4 / 3;
        placed.width = std::clamp(static_cast<int>(realWidth * 8 / realCellWidth), 1, width);
        placed.height = std::clamp(static_cast<int>(realHeight * 8 / realCellHeight), 1, height);
    } else {
        cellWidth = grid.cellWidth > 0 ? grid.cellWidth : assumedCellWidth;
        cellHeight = grid.cellHeight > 0 ? grid.cellHeight : assumedCellHeight;
        // One row is left free below the image, unless the terminal has a single row.
        useCells(std::max(grid.rows - 1, 1));
        // Sixel images come in rows of six pixels; the last few rows stay the terminal's black.
        if (pictureMode == PictureMode::sixel) height = std::max(height / 6 * 6, 6);
        // Where a window of the image's size would show it: the one rule of every binding.
        const WindowArea area = placePicture(width, height);
        placed = {area.x, area.y, area.width, area.height};
    }
    if (pictureMode == PictureMode::symbols) {
        placed.x = (width - placed.width) / 2;
        placed.y = (height - placed.height) / 2;
    }
    // Each colour stands for itself in this palette, so the scaler writes colour numbers into
    // `frame` rather than RGB values. Each mode turns them into real colours later.
    std::array<std::uint32_t, 16> indices{};
    for (std::uint32_t c = 0; c < 16; ++c) indices[c] = c;
    // Symbols fill their own shape, which the cells' real one gives; pixels stand as in a window.
    scaler = std::make_unique<PictureScaler>(
        indices, pictureMode == PictureMode::symbols ? PicturePlacement::filling : PicturePlacement::placed);
    frame.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    image.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    // All rows count as changed and all cells as unknown, since nothing computed for the former
    // size fits the new one.
    changedRows.assign(static_cast<std::size_t>(height), true);
    cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), Cell{});
    symbolCells = cells;
    kittyShown = false;
    whole = true;
}

// For when the terminal no longer shows what was sent, though its size is the same. The layout and
// buffers stay; `whole` makes the next draw compute and send everything again.
void TerminalPicture::forget() {
    std::fill(cells.begin(), cells.end(), Cell{});
    kittyShown = false;
    whole = true;
}

namespace {

// The surface's rows noted as touched, as far as the columns given.
void touch(RowSpans& spans, int top, int bottom, int left, int right) {
    // Both ends of a span are inclusive, and a span can only grow: 8 to 15 joined with 24 to 31
    // becomes 8 to 31, taking in the gap. The caller keeps the rows and columns inside the
    // surface.
    for (int y = top; y <= bottom; ++y) {
        RowSpan& span = spans[static_cast<std::size_t>(y)];
        span.first = std::min(span.first, left);
        span.last = std::max(span.last, right);
    }
}

}  // namespace

// Appends what brings the terminal up to date with the surface and returns whether that came to
// any bytes. `whole` is read at the start and cleared once the scaler has run, so a full redraw
// happens once for each layOut or forget.
bool TerminalPicture::draw(const Screen& surface, std::string& out) {
    const bool all = whole;
    surface.changes.take(touched);
    if (all) std::fill(changedRows.begin(), changedRows.end(), true);
    const Screen* source = &surface;
    bool textChanged = false;
    if (pictureMode == PictureMode::symbols) {
        // The text goes as characters: the symbols are drawn from the surface without it. Cells
        // that became text or stopped being it are drawn again too.
        TextCells found;
        findTextCells(surface, found);
        for (int row = 0; row < textRows; ++row)
            for (int column = 0; column < textColumns; ++column) {
                const std::size_t at = static_cast<std::size_t>(row) * textColumns + static_cast<std::size_t>(column);
                if (found[at] == textCells[at]) continue;
                textChanged = true;
                // The whirl:: sizes are those of the screen's own text cells; the bare names are
                // members and mean the terminal's cells. These spans are added after the surface's
                // changes were taken, so they join them.
                touch(touched, row * whirl::cellHeight, row * whirl::cellHeight + whirl::cellHeight - 1,
                      column * whirl::cellWidth, column * whirl::cellWidth + whirl::cellWidth - 1);
            }
        textCells = found;
        // The copy is kept from draw to draw, so copying the touched spans is enough to keep it
        // current. The first draw after construction has `all` set and fills it completely.
        if (!textless) textless = std::make_unique<Screen>();
        for (int y = 0; y < screenHeight; ++y) {
            const RowSpan span = all ? RowSpan{0, screenWidth - 1} : touched[static_cast<std::size_t>(y)];
            // A row with nothing touched has its last column before its first.
            if (span.last < span.first) continue;
            const std::size_t start = static_cast<std::size_t>(y) * screenWidth + static_cast<std::size_t>(span.first);
            std::copy_n(surface.pixels.begin() + static_cast<std::ptrdiff_t>(start), span.last - span.first + 1,
                        textless->pixels.begin() + static_cast<std::ptrdiff_t>(start));
        }
        // Must come after the copying, which brings the text's pixels back into the copy.
        blankTextCells(textCells, *textless);
        source = textless.get();
    }
    // Symbols fill the picture's own part of the image; pixel pictures the whole image.
    const bool symbols = pictureMode == PictureMode::symbols;
    // The view starts at the picture's top left pixel but keeps the full image width as its
    // stride, so the scaler writes straight into the right part of `frame`.
    const std::size_t offset = symbols ? static_cast<std::size_t>(placed.y) * static_cast<std::size_t>(width) +
                                             static_cast<std::size_t>(placed.x)
                                       : 0;
    const WindowImage view{frame.data() + offset, symbols ? placed.width : width, symbols ? placed.height : height,
                           static_cast<std::size_t>(width)};
    for (const WindowArea& area : scaler->draw(*source, touched, view, all)) {
        // The scaler reports areas relative to the view; in symbols mode they are shifted back to
        // positions in the whole image.
        const int left = area.x + (symbols ? placed.x : 0), top = area.y + (symbols ? placed.y : 0);
        for (int y = top; y < top + area.height; ++y) {
            const std::size_t start =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(left);
            std::transform(frame.begin() + static_cast<std::ptrdiff_t>(start),
                           frame.begin() + static_cast<std::ptrdiff_t>(start + static_cast<std::size_t>(area.width)),
                           image.begin() + static_cast<std::ptrdiff_t>(start),
                           [](std::uint32_t c) { return static_cast<std::uint8_t>(c); });
            changedRows[static_cast<std::size_t>(y)] = true;
        }
    }
    whole = false;
    // Changed text is reason enough to go on by itself: replacing one letter with another may
    // leave the textless picture as it was.
    if (!textChanged && std::find(changedRows.begin(), changedRows.end(), true) == changedRows.end()) return false;
    const std::size_t before = out.size();
    switch (pictureMode) {
        case PictureMode::sixel: drawSixel(out); break;
        case PictureMode::kitty: drawKitty(out); break;
        case PictureMode::iterm2: drawImage(out); break;
        case PictureMode::symbols: drawSymbols(out); break;
    }
    std::fill(changedRows.begin(), changedRows.end(), false);
    // The mode's method may find nothing to send, as when the cells worked out anew equal those
    // already shown.
    return out.size() > before;
}

// Rounded up, because layOut cuts the height to a multiple of six and may leave the last cell row
// partly covered: 25 rows of 16 pixels make 400, cut to 396, so the last row has 12.
void TerminalPicture::drawSixel(std::string& out) {
    // A sixel image is drawn six pixel rows at a time: a band of cell rows is padded with
    // transparent rows to a multiple of six. No band may reach past the image into the free row,
    // where the terminal would scroll: one that would starts at an earlier cell row instead,
    // sending again rows that did not change.
    const int cellRows = (height + cellHeight - 1) / cellHeight;
    // For cells 16 pixels high the gcd is 2, so every third cell row starts on a multiple of six:
    // 0, 48, 96 and so on.
    const int alignedRows = 6 / std::gcd(cellHeight, 6);  // cell rows that start on a multiple of six
    auto changed = [&](int cellRow) {
        const int from = cellRow * cellHeight, to = std::min(from + cellHeight, height);
        return std::find(changedRows.begin() + from, changedRows.begin() + to, true) != changedRows.begin() + to;
    };
    for (int first = 0; first < cellRows;) {
        if (!changed(first)) {
            ++first;
            continue;
        }
        int last = first + 1;
        while (last < cellRows && changed(last)) ++last;
        int top = first * cellHeight;
        int bandHeight = std::min(last * cellHeight, height) - top;
        // With 16-pixel cells and a height of 396, a band of rows 23 and 24 starts at 368 and has
        // 28 pixels, padded to 30, which would end at 398. It starts at row 21 instead, at pixel
        // 336, and its 60 pixels end exactly at 396.
        if (top + (bandHeight + 5) / 6 * 6 > height) {
            first = first / alignedRows * alignedRows;
            top = first * cellHeight;
            bandHeight = height - top;
        }
        moveCursor(out, firstRow + first + 1, firstColumn + 1);
        appendSixel(out, image.data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(width), width,
                    bandHeight, width);
        // Going on from `last`, not from a `first` that was moved back, keeps the loop advancing.
        first = last;
    }
}

// `kittyPixels` holds the whole image as RGB between draws, so converting the changed rows is
// enough. After a new layout all rows are marked changed, which fills it completely.
void TerminalPicture::drawKitty(std::string& out) {
    kittyPixels.resize(image.size() * 3);
    for (int y = 0; y < height; ++y) {
        if (!changedRows[static_cast<std::size_t>(y)]) continue;
        const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::size_t p = start; p < start + static_cast<std::size_t>(width); ++p) {
            // The mask keeps the index within the 16 colours of the palette.
            const RgbColour& colour = screenPalette[image[p] & 15];
            kittyPixels[p * 3] = colour.red;
            kittyPixels[p * 3 + 1] = colour.green;
            kittyPixels[p * 3 + 2] = colour.blue;
        }
    }
    // Edits need an image that is already in place and a terminal that supports them; otherwise
    // the whole image goes out again, even for one changed row. The cursor is moved here alone,
    // since edits address the image by pixel.
    if (!kittyShown || !traits.imageEdits) {
        moveCursor(out, firstRow + 1, firstColumn + 1);
        appendKittyImage(out, kittyPixels.data(), width, height, columns, rows);
        kittyShown = true;
        return;
    }
    for (int top = 0; top < height;) {
        if (!changedRows[static_cast<std::size_t>(top)]) {
            ++top;
            continue;
        }
        int end = top + 1;
        while (end < height && changedRows[static_cast<std::size_t>(end)]) ++end;
        appendKittyEdit(out, kittyPixels.data(), width, top, end - top);
        top = end;
    }
    // Sent once after the last run, so that all the edits of this draw appear together.
    appendKittyShow(out);
}

// The changed cell rows as images of their own, each over the cells it replaces.
void TerminalPicture::drawImage(std::string& out) {
    // This division leaves no remainder: the height is a whole number of cells in this mode, which
    // also keeps the search in `changed` within `changedRows`.
    const int cellRows = height / cellHeight;
    auto changed = [&](int cellRow) {
        const auto from = changedRows.begin() + cellRow * cellHeight;
        return std::find(from, from + cellHeight, true) != from + cellHeight;
    };
    for (int first = 0; first < cellRows;) {
        if (!changed(first)) {
            ++first;
            continue;
        }
        int last = first + 1;
        while (last < cellRows && changed(last)) ++last;
        moveCursor(out, firstRow + first + 1, firstColumn + 1);
        appendItermImage(out,
                         image.data() + static_cast<std::size_t>(first * cellHeight) * static_cast<std::size_t>(width),
                         width, (last - first) * cellHeight, columns, last - first);
        first = last;
    }
}

// Works in three steps: chooses symbols for the changed rows and stores them in `symbolCells`,
// lays the text over a copy of these, then writes the cells where that copy differs from `cells`.
void TerminalPicture::drawSymbols(std::string& out) {
    // libchafa chooses the symbols of each run of changed cell rows, on a canvas of its own.
    auto changed = [&](int row) {
        return std::find(changedRows.begin() + row * 8, changedRows.begin() + row * 8 + 8, true) !=
               changedRows.begin() + row * 8 + 8;
    };
    std::vector<std::uint8_t> rgba;
    for (int first = 0; first < rows;) {
        if (!changed(first)) {
            ++first;
            continue;
        }
        int last = first + 1;
        while (last < rows && changed(last)) ++last;
        const std::size_t from = static_cast<std::size_t>(first) * 8 * static_cast<std::size_t>(width);
        const std::size_t count = static_cast<std::size_t>(last - first) * 8 * static_cast<std::size_t>(width);
        rgba.resize(count * 4);
        for (std::size_t p = 0; p < count; ++p) {
            // Pixels are given in the very colours libchafa has for its palette, so each one
            // matches its colour number exactly instead of a near neighbour.
            const Rgba& colour = chafa->handedOver[image[from + p] & 15];
            std::copy(colour.begin(), colour.end(), rgba.begin() + static_cast<std::ptrdiff_t>(p * 4));
        }
        ChafaCanvas* canvas = chafa->canvasOf(CHAFA_PIXEL_MODE_SYMBOLS, rgba, width, (last - first) * 8, 8, 8);
        for (int row = first; row < last; ++row)
            for (int column = 0; column < columns; ++column) {
                Cell cell;
                cell.character = chafa_canvas_get_char_at(canvas, column, row - first);
                chafa_canvas_get_raw_colors_at(canvas, column, row - first, &cell.foreground, &cell.background);
                // libchafa gives -1 for a transparent colour, which becomes 0 here; the colour
                // codes written below need 0 to 15.
                cell.foreground = std::clamp(cell.foreground, 0, 15);
                cell.background = std::clamp(cell.background, 0, 15);
                if (cell.character == ' ') cell.foreground = cell.background;  // a blank shows its background only
                // Stored without text, so that when a character goes away the symbol beneath is at
                // hand, even in a row not drawn this time.
                symbolCells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                            static_cast<std::size_t>(column)] = cell;
            }
        chafa_canvas_unref(canvas);
        first = last;
    }
    // The text over the symbols.
    std::vector<Cell> wanted = symbolCells;
    std::vector<PlacedCharacter> text;
    placeText(textCells, CellPicture{placed.x, placed.y, placed.width, placed.height, 8, columns, rows}, text);
    // Text takes the place of the symbol in its cell, in the text colour on colour 0, or with the
    // two swapped when inverse.
    for (const PlacedCharacter& character : text)
        wanted[static_cast<std::size_t>(character.row) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>(character.column)] =
            character.inverse ? Cell{static_cast<std::uint32_t>(character.character), terminalColourOf(0),
                                     terminalColourOf(textColour)}
                              : Cell{static_cast<std::uint32_t>(character.character), terminalColourOf(textColour),
                                     terminalColourOf(0)};
    // No real position or colour equals -1, so the first cell written sets both the cursor and the
    // colours.
    int cursorRow = -1, cursorColumn = -1, foreground = -1, background = -1;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const std::size_t at =
                static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
            const Cell& cell = wanted[at];
            Cell& shown = cells[at];
            // `cells` is updated in step with the output, so it matches the terminal as long as
            // the output arrives there; after anything else has written over it, forget is needed.
            if (shown == cell) continue;
            shown = cell;
            // Printing a character moves the cursor one column on, so neighbouring cells in a row
            // need a single move. The first cell of a new row gets its own, as the row differs.
            if (cursorRow != row || cursorColumn != column)
                moveCursor(out, firstRow + row + 1, firstColumn + column + 1);
            if (cell.foreground != foreground || cell.background != background) {
                foreground = cell.foreground;
                background = cell.background;
                out += "\x1b[";
                // Colours 0 to 7 have codes from 30 (background 40) and the bright ones, 8 to 15,
                // from 90 (background 100): colour 12 is 94 as foreground and 104 as background.
                appendNumber(out, foreground < 8 ? 30 + foreground : 90 + foreground - 8);
                out += ';';
                appendNumber(out, background < 8 ? 40 + background : 100 + background - 8);
                out += 'm';
            }
            appendUtf8(out, cell.character);
            cursorRow = row;
            cursorColumn = column + 1;
        }
    // Resets the colours so that later output doesn't inherit them; if no cell was written,
    // foreground is still -1 and nothing is added.
    if (foreground >= 0) out += "\x1b[0m";
}

}  // namespace whirl
