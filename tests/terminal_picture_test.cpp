// The terminal's picture: the symbols as a terminal shows them (libvterm), and the sixel stream
// of the whole binding, decoded, against the headless runner's picture.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <vterm.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture_test_support.h"
#include "engine/drawing_state.h"
#include "engine/frame_loop.h"
#include "platform/host/picture_fit.h"
#include "platform/host/picture_scaler.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_kitty.h"
#include "platform/terminal/terminal_picture.h"
#include "platform/terminal/terminal_sixel.h"
#include "services/lifecycle.h"
#include "services/services.h"

namespace whirl {
namespace {

// What a terminal shows after the bytes: libvterm's screen.
class ShownCells {
public:
    ShownCells(int rows, int width) : terminal(vterm_new(rows, width)), columns(width) {
        vterm_set_utf8(terminal, 1);
        screen = vterm_obtain_screen(terminal);
        vterm_screen_reset(screen, 1);
    }
    ~ShownCells() { vterm_free(terminal); }
    ShownCells(const ShownCells&) = delete;
    ShownCells& operator=(const ShownCells&) = delete;

    // The cells persist between calls, so an update of a few cells lands on the picture written
    // earlier.
    void write(const std::string& bytes) { vterm_input_write(terminal, bytes.data(), bytes.size()); }

    // The colours of the cell's top and bottom halves, as its symbol shows them.
    std::pair<int, int> halves(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
        // A colour that is not given as an index becomes -1, so it cannot pass for one of the
        // indexed colours.
        const int foreground = VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
        const int background = VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
        switch (cell.chars[0]) {
            case 0:
            // An untouched cell holds 0 and a written blank holds a space. Neither draws any
            // foreground, so both halves show the background.
            case ' ': return {background, background};
            case 0x2588: return {foreground, foreground};  // full block
            case 0x2580: return {foreground, background};  // upper half
            case 0x2584: return {background, foreground};  // lower half
            // Any other symbol gives -2, which a failure message tells apart from the -1 of a
            // colour without an index.
            default: return {-2, -2};
        }
    }

    // The characters of a row as UTF-8, an empty cell as a space, without the trailing spaces.
    std::string text(int row) const {
        std::string line;
        for (int column = 0; column < columns; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
            const std::uint32_t c = cell.chars[0] == 0 ? ' ' : cell.chars[0];
            if (c < 0x80) {
                line += static_cast<char>(c);
            } else if (c < 0x800) {
                line += static_cast<char>(0xC0 | c >> 6);
                line += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                line += static_cast<char>(0xE0 | c >> 12);
                line += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                line += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return line.substr(0, line.find_last_not_of(' ') + 1);
    }
    // The foreground and background of a cell, as terminal colour indices.
    std::pair<int, int> colours(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
        return {VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1,
                VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1};
    }

private:
    VTerm* terminal;
    int columns;
    VTermScreen* screen = nullptr;
};

// Nothing is clipped: the rectangle has to lie within the surface.
void fill(Screen& screen, int left, int top, int width, int height, std::uint8_t colour) {
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) screen.row(y)[x] = colour;
}

TEST(TerminalSymbols, CellsShowTheirColoursAndOnlyChangedCellsAreSent) {
    // 8 x 3 cells of 8 x 16 pixels are 4:3: each cell shows an 80 x 160 block of the surface.
    const TerminalGrid grid{8, 3, 8, 16};
    auto screen = std::make_unique<Screen>();
    // The colours run from 0 to 15 and then start again, so row 2, column 0 (cell 16) has colour 0
    // once more.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 8; ++column)
            fill(*screen, column * 80, row * 160, 80, 160, static_cast<std::uint8_t>((row * 8 + column) % 16));
    // One cell white above and blue below.
    fill(*screen, 80, 160, 80, 80, 15);
    // The cell at row 1, column 1 covers y from 160 to 319, so its lower half starts at 240.
    fill(*screen, 80, 240, 80, 80, 1);

    TerminalPicture picture(PictureMode::symbols);
    picture.layOut(grid);
    std::string bytes;
    ASSERT_TRUE(picture.draw(*screen, bytes));
    ShownCells shown(3, 8);
    shown.write(bytes);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 8; ++column) {
            // The surface holds palette indices while the escape sequences carry the terminal's
            // own colour numbers, hence the conversion before comparing.
            const int colour = terminalColourOf((row * 8 + column) % 16);
            std::pair<int, int> expected{colour, colour};
            if (row == 1 && column == 1) expected = {terminalColourOf(15), terminalColourOf(1)};
            EXPECT_EQ(shown.halves(row, column), expected) << "cell " << row << ", " << column;
        }
    }

    bytes.clear();
    // The surface is as it was at the last draw, so draw reports false and adds no bytes.
    EXPECT_FALSE(picture.draw(*screen, bytes));
    EXPECT_EQ(bytes, "");
    // x 560 is column 7 and y 320 is row 2: the last cell, which had colour 23 % 16 = 7 until now.
    fill(*screen, 560, 320, 80, 160, 14);
    ASSERT_TRUE(picture.draw(*screen, bytes));
    EXPECT_LT(bytes.size(), 32u) << "only the changed cell is sent";
    shown.write(bytes);
    // The int braces give make_pair the same type as halves returns, pair<int, int>; EXPECT_EQ
    // could not compare the two otherwise.
    EXPECT_EQ(shown.halves(2, 7), std::make_pair(int{terminalColourOf(14)}, int{terminalColourOf(14)}));
    // The neighbour was not sent again and must still show its first colour, 22 % 16 = 6.
    EXPECT_EQ(shown.halves(2, 6), std::make_pair(int{terminalColourOf(6)}, int{terminalColourOf(6)}));
}

// A terminal may report any size: the picture stays within its budget of pixels, whatever the
// cells, and is drawn.
TEST(TerminalLayout, HugeGridsAndCellsKeepThePictureWithinItsBudget) {
    struct Case {
        const char* name;
        TerminalGrid grid;
    };
    const Case cases[] = {
        {"10000 x 10000 cells of a size not told", {10000, 10000, 0, 0}},
        {"cells of 65535 x 65535 pixels", {80, 24, 65535, 65535}},
        {"10000 columns of 999999 x 999999 pixels", {10000, 24, 999999, 999999}},
        {"the largest grid a terminal can report, in one-pixel cells", {65535, 65535, 1, 1}},
    };
    auto screen = std::make_unique<Screen>();
    fill(*screen, 0, 0, screenWidth, screenHeight, 9);
    for (const Case& c : cases) {
        for (const PictureMode mode :
             {PictureMode::sixel, PictureMode::kitty, PictureMode::iterm2, PictureMode::symbols}) {
            SCOPED_TRACE(std::string(c.name) + ", " + pictureModeName(mode));
            TerminalPicture picture(mode);
            picture.layOut(c.grid);
            EXPECT_LE(picture.imageWidth(), 4096);
            EXPECT_LE(picture.imageHeight(), 3072);
            const TerminalPicture::Area placed = picture.picture();
            EXPECT_GE(placed.width, 1);
            EXPECT_GE(placed.height, 1);
            EXPECT_GE(placed.x, 0);
            EXPECT_GE(placed.y, 0);
            EXPECT_LE(placed.x + placed.width, picture.imageWidth());
            EXPECT_LE(placed.y + placed.height, picture.imageHeight());
            std::string bytes;
            EXPECT_TRUE(picture.draw(*screen, bytes));
        }
    }
}

// ---- The sixel stream against the headless runner -------------------------------------------

using Rgb = std::array<std::uint8_t, 3>;

// The shell's command -v exits with 0 when it finds the name. The name is pasted into the command
// line as it stands, so it has to be one plain word.
bool commandExists(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Decodes one sixel image with libsixel's sixel2png: its RGB pixels, or empty.
std::vector<Rgb> decodeSixel(const std::string& sixel, int& width, int& height) {
    capture_testing::ScratchDirectory scratch;
    const std::string in = scratch.file("band.six"), out = scratch.file("band.png");
    capture_testing::writeFile(in, sixel);
    // A failure here returns before width and height are set, so they keep what the caller put in
    // them.
    if (std::system(("sixel2png -i " + in + " -o " + out + " 2>/dev/null").c_str()) != 0) return {};
    png_image image{};
    // libpng's simplified reader requires the version to be set in a zeroed png_image before the
    // first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, out.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<Rgb> pixels(static_cast<std::size_t>(image.width) * image.height);
    // A row stride of 0 means tightly packed rows. An Rgb is three bytes, so the vector can serve
    // as the pixel buffer directly.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

// Sixel colours travel as percentages: the nearest palette colour is the one meant, and it lies
// within the rounding of a percentage; 255 marks a colour that is none of the palette's.
std::uint8_t nearestColour(const Rgb& rgb) {
    // The starting distance exceeds any real one, which is at most 3 * 255 * 255 = 195075, so the
    // first colour is taken at once.
    int best = 0, bestDistance = 1 << 30;
    for (int c = 0; c < 16; ++c) {
        const RgbColour& p = screenPalette[static_cast<std::size_t>(c)];
        const int dr = rgb[0] - p.red, dg = rgb[1] - p.green, db = rgb[2] - p.blue;
        const int distance = dr * dr + dg * dg + db * db;
        // On a tie the lower index stays.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    // One percent is about 2.55 levels. Being 3 off in all three channels gives 27 and still
    // passes; 6 off in a single channel gives 36 and returns 255.
    return bestDistance <= 3 * 3 * 3 ? static_cast<std::uint8_t>(best) : 255;
}

// The encoder's images decoded, at sizes whose heights are and are not whole rows of six, with
// runs long and short of every colour: each pixel its colour, and the image its size.
TEST(TerminalSixel, TheEncodersImagesDecodeToTheirPictures) {
    if (!commandExists("sixel2png")) GTEST_SKIP() << "sixel2png (Debian package libsixel-bin) is not installed";
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{1, 1}, {7, 5}, {640, 480}, {333, 7}, {640, 13}, {97, 481}, {1000, 6}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const int pitch = size.width + 3;  // rows need not follow each other
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(size.height), 99);
        std::uint32_t seed = 7;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width;) {
                seed = seed * 1103515245 + 12345;
                const int run = 1 + static_cast<int>(seed >> 28) * static_cast<int>(seed >> 20 & 7);
                const auto colour = static_cast<std::uint8_t>(seed >> 16 & 15);
                for (int end = std::min(x + run, size.width); x < end; ++x)
                    indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) +
                            static_cast<std::size_t>(x)] = colour;
            }
        std::string sixel;
        appendSixel(sixel, indices.data(), size.width, size.height, pitch);
        int width = 0, height = 0;
        const std::vector<Rgb> pixels = decodeSixel(sixel, width, height);
        ASSERT_EQ(width, size.width);
        ASSERT_EQ(height, size.height);
        std::size_t different = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                different += nearestColour(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                  static_cast<std::size_t>(x)]) !=
                             indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) +
                                     static_cast<std::size_t>(x)];
        EXPECT_EQ(different, 0u);
    }
}

// The picture that a stream of positioned sixel bands leaves on a 640 x 480 terminal of 8 x 16
// cells. A band is whole cell rows; the rows that pad it to a multiple of six are transparent.
std::vector<std::uint8_t> composite(const std::string& stream, int& bands) {
    // Pixels that no band covers count as colour 0.
    std::vector<std::uint8_t> shown(screenWidth * screenHeight, 0);
    bands = 0;
    // A sixel image runs from ESC P to ESC \; the search goes on just behind each start.
    for (std::size_t at = stream.find("\x1bP"); at != std::string::npos; at = stream.find("\x1bP", at + 1)) {
        const std::size_t end = stream.find("\x1b\\", at);
        // The nearest ESC [ before the image is taken as the cursor move that places it.
        const std::size_t move = stream.rfind("\x1b[", at);
        if (end == std::string::npos || move == std::string::npos) break;
        // atoi stops at the semicolon. Rows count from 1, so a move to 3;1 gives row 3, and the
        // band starts at pixel row (3 - 1) * 16 = 32.
        const int row = std::atoi(stream.c_str() + move + 2);
        int width = 0, height = 0;
        const std::vector<Rgb> pixels = decodeSixel(stream.substr(at, end + 2 - at), width, height);
        EXPECT_EQ(width, screenWidth);
        // An empty picture has the wrong size, so differingPixels reports it rather than comparing
        // a partial one.
        if (pixels.empty() || width != screenWidth) return {};
        const int top = (row - 1) * 16;
        // Rounding down to whole cells drops the padding: one cell row of 16 lines is sent as 18,
        // and 18 / 16 * 16 is 16 again. The minimum keeps the last band inside the picture.
        const int rows = std::min(height / 16 * 16, screenHeight - top);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                shown[static_cast<std::size_t>(top + y) * screenWidth + static_cast<std::size_t>(x)] =
                    nearestColour(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                         static_cast<std::size_t>(x)]);
        ++bands;
    }
    return shown;
}

// The headless runner's picture at the detail prompt, Space having been typed before the start.
capture_testing::DecodedPng pictureAtPrompt() {
    capture_testing::ScratchDirectory scratch;
    const std::string png = scratch.file("prompt.png");
    // This time has to equal settings.clock in streamUpToThePrompt, as the two runs are compared
    // pixel by pixel.
    const auto outcome =
        capture_testing::capture({"--clock", "12:00:00.50", "--keys", "-", "--png", png}, "key Space\n");
    // An ASSERT cannot be used in a function that returns a value; the callers check ok on the
    // result instead.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return capture_testing::readPng(png);
}

// What the binding sends up to the detail prompt, on pipes, with Space typed before the start,
// on a terminal of 80 x 31 cells of 8 x 16 pixels: a 640 x 480 picture above the last row.
std::string streamUpToThePrompt(PictureMode mode, TerminalTraits traits = {true},
                                TerminalGrid grid = TerminalGrid{80, 31, 8, 16}, const std::string& typed = " ") {
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0) return {};
    EXPECT_EQ(write(input[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    TerminalSettings settings;
    settings.mode = mode;
    settings.input = input[0];
    settings.output = output[1];
    settings.clock = TimeOfDay{12, 0, 0, 50};
    settings.grid = grid;
    settings.traits = traits;
    TerminalDisplay display(settings);
    std::string stream;
    std::mutex streamLock;
    std::thread reader([&] {
        char bytes[65536];
        for (ssize_t got; (got = read(output[0], bytes, sizeof bytes)) > 0;) {
            const std::lock_guard<std::mutex> locked(streamLock);
            stream.append(bytes, static_cast<std::size_t>(got));
        }
    });
    std::thread program([&] {
        auto services = std::make_unique<Services>(display);
        auto state = std::make_unique<DrawingState>();
        runProgram(*services, *state, startEngine);
    });
    // At the prompt the program waits and nothing more is sent: that is the moment.
    std::string atPrompt;
    for (int quiet = 0; quiet < 10;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string now;
        {
            const std::lock_guard<std::mutex> locked(streamLock);
            now = stream;
        }
        quiet = !now.empty() && now == atPrompt ? quiet + 1 : 0;
        atPrompt = now;
    }
    close(input[1]);
    program.join();
    display.closeDisplay();
    close(output[1]);
    reader.join();
    close(input[0]);
    close(output[0]);
    return atPrompt;
}

std::size_t differingPixels(const std::vector<std::uint8_t>& shown, const capture_testing::DecodedPng& expected) {
    EXPECT_EQ(shown.size(), expected.indices.size());
    // Returning here keeps the loop inside both vectors, and the sum of two different sizes cannot
    // be 0, so the caller's check fails too.
    if (shown.size() != expected.indices.size()) return shown.size() + expected.indices.size();
    std::size_t different = 0;
    for (std::size_t p = 0; p < shown.size(); ++p) different += shown[p] != expected.indices[p];
    return different;
}

TEST(TerminalSixel, TheStreamShowsTheHeadlessRunnersPicture) {
    // This test needs an outside decoder and is skipped without it; the kitty and iTerm2 images
    // are decoded here with zlib and libpng.
    if (!commandExists("sixel2png")) GTEST_SKIP() << "sixel2png (Debian package libsixel-bin) is not installed";
    const capture_testing::DecodedPng expected = pictureAtPrompt();
    ASSERT_TRUE(expected.ok);
    int bands = 0;
    const std::vector<std::uint8_t> shown = composite(streamUpToThePrompt(PictureMode::sixel), bands);
    EXPECT_GE(bands, 2) << "the whole picture at the start, then the changed bands";
    EXPECT_EQ(differingPixels(shown, expected), 0u) << "pixels that differ from the headless runner's picture";
}

// ---- The text in symbols, as a terminal shows it --------------------------------------------

// A row's text with its blanks run together and none at the ends.
std::string words(const std::string& row) {
    std::string joined;
    for (const char c : row)
        if (c != ' ' || (!joined.empty() && joined.back() != ' ')) joined += c;
    return joined.substr(0, joined.find_last_not_of(' ') + 1);
}

// The start-up lines, the prompt with its cursor (a full block) and the key line (Ctrl+T at the
// prompt), as characters of their own in the text's colours, in order, each word whole and
// nothing between them, on grids that hold the console's 80 x 30 cells at their own size and on
// ones that do not.
TEST(TerminalSymbols, TheTextIsShownAsText) {
    const std::vector<std::string> lines{"Press [Esc] to exit",
                                         "Press [Enter] to change",
                                         "Press [Space] to set detail",
                                         "Press [Tab] to set mode",
                                         "",
                                         "Press [Enter] now to begin",
                                         "Current detail: 150",
                                         "New detail:? \u2588"};
    struct Case {
        const char* name;
        TerminalGrid grid;
    };
    const Case cases[] = {
        {"80 x 24 cells of a size not told", {80, 24, 0, 0}},
        {"80 x 24 cells of 10 x 20 pixels", {80, 24, 10, 20}},
        {"200 x 60 cells of 8 x 16 pixels", {200, 60, 8, 16}},
        {"40 x 20 cells, too few for the text", {40, 20, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = streamUpToThePrompt(PictureMode::symbols, {}, c.grid, " \x14");
        ShownCells shown(c.grid.rows, c.grid.columns);
        shown.write(stream);
        std::string all;
        for (int row = 0; row < c.grid.rows; ++row) all += shown.text(row) + "\n";
        // The first text row, and where its text starts.
        int top = 0;
        while (top < c.grid.rows && shown.text(top).find("Press") == std::string::npos) ++top;
        ASSERT_LT(top, c.grid.rows) << "no text in\n" << all;
        const int left = static_cast<int>(shown.text(top).find("Press"));
        EXPECT_EQ(shown.colours(top, left),
                  std::make_pair(int{terminalColourOf(textColour)}, int{terminalColourOf(0)}));
        if (c.grid.columns < 64) {
            // The words stay whole and in order, though the rows cannot keep their length.
            for (const char* word : {"[Esc]", "[Enter]", "[Space]", "[Tab]", "detail:", "150"})
                EXPECT_NE(all.find(word), std::string::npos) << word << " in\n" << all;
            continue;
        }
        // The text rows in order, each as its line, starting together but for the prompt's
        // indented one; a blank row between the key lines and the start line.
        int row = top;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].empty()) {
                EXPECT_EQ(shown.text(row), "") << "no blank row before row " << row << " of\n" << all;
                continue;
            }
            while (row < c.grid.rows && shown.text(row).empty()) ++row;
            ASSERT_LT(row, c.grid.rows) << lines[i] << " in\n" << all;
            const std::string text = shown.text(row);
            EXPECT_EQ(words(text), lines[i]) << "row " << row << " of\n" << all;
            if (i != 7) {
                EXPECT_EQ(text.find_first_not_of(' '), static_cast<std::size_t>(left)) << "row " << row;
            }
            ++row;
        }
        // The key line at the bottom of the picture, its labels apart.
        int last = c.grid.rows - 1;
        while (last > row && shown.text(last).find("10") == std::string::npos) --last;
        EXPECT_EQ(words(shown.text(last)), "1 2 3 4 5 6 7 8 9 10") << all;
    }
}

// ---- Synchronized output ---------------------------------------------------------------------

// Where the terminal holds pictures back until they are whole, every picture, in every kind,
// lies between the begin and end marks of mode 2026, none inside another; elsewhere no mark goes.
TEST(TerminalSynchronizedOutput, EveryPictureLiesBetweenTheMarks) {
    const std::string begin = "\x1b[?2026h", end = "\x1b[?2026l";
    for (const PictureMode mode : {PictureMode::sixel, PictureMode::kitty, PictureMode::iterm2, PictureMode::symbols}) {
        SCOPED_TRACE(pictureModeName(mode));
        const std::string marked = streamUpToThePrompt(mode, {true, true});
        int pictures = 0;
        bool inside = false;
        std::size_t outsideBytes = 0;
        for (std::size_t at = 0; at < marked.size();) {
            if (marked.compare(at, begin.size(), begin) == 0) {
                EXPECT_FALSE(inside) << "a begin mark inside a picture at byte " << at;
                inside = true;
                ++pictures;
                at += begin.size();
            } else if (marked.compare(at, end.size(), end) == 0) {
                EXPECT_TRUE(inside) << "an end mark outside a picture at byte " << at;
                inside = false;
                at += end.size();
            } else {
                // Outside the marks only the terminal's taking over and giving back.
                if (!inside) ++outsideBytes;
                ++at;
            }
        }
        EXPECT_FALSE(inside) << "the last picture has no end mark";
        EXPECT_GE(pictures, 2);
        EXPECT_LT(outsideBytes, 100u) << "bytes of pictures outside the marks";
    }
    const std::string plain = streamUpToThePrompt(PictureMode::sixel, {true, false});
    EXPECT_EQ(plain.find("2026"), std::string::npos) << "a mark for a terminal that did not answer";
}

// ---- The kitty commands, decoded as the protocol defines them ---------------------------------

std::string fromBase64(std::string_view text) {
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        // The = padding and any other foreign character are passed over, and bits left over at the
        // end are dropped.
        if (value < 0) continue;
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        // Each letter adds 6 bits, and a byte comes out once 8 are there. With "TW" the values 19
        // and 22 make 1238 in 12 bits; 4 stay behind, and 1238 >> 4 is 77, the letter M.
        if ((count += 6) >= 8) {
            count -= 8;
            bytes += static_cast<char>(bits >> count & 255);
        }
    }
    return bytes;
}

// The image of id 1 after every command of the stream, in colour indices (255: none of the
// palette's), 640 x 480 at the top left; empty when a command breaks the protocol.
std::vector<std::uint8_t> kittyImage(const std::string& stream, int& edits, int expectedWidth = screenWidth,
                                     int expectedHeight = screenHeight) {
    std::vector<std::uint8_t> shown;
    int width = 0, height = 0;
    edits = 0;
    std::string keys, payload;
    for (std::size_t at = stream.find("\x1b_G"); at != std::string::npos; at = stream.find("\x1b_G", at + 1)) {
        const std::size_t end = stream.find("\x1b\\", at);
        if (end == std::string::npos) return {};
        const std::string command = stream.substr(at + 3, end - at - 3);
        const std::size_t semicolon = command.find(';');
        const std::string control = command.substr(0, semicolon);
        if (semicolon != std::string::npos) payload += command.substr(semicolon + 1);
        if (keys.empty()) keys = control;
        if (control.find("m=1") != std::string::npos) {
            // More chunks follow, which kitty 0.26 takes for a new image when they belong to an edit.
            if (keys.find("a=f") != std::string::npos) return {};
            continue;
        }
        auto key = [&](const std::string& name) {
            const std::size_t found = ("," + keys).find("," + name + "=");
            return found == std::string::npos ? -1 : std::atoi(keys.c_str() + found + name.size() + 1);
        };
        const bool transmit = keys.find("a=T") != std::string::npos, edit = keys.find("a=f") != std::string::npos;
        if (transmit || edit) {
            EXPECT_NE(keys.find("f=24"), std::string::npos);
            EXPECT_NE(keys.find("o=z"), std::string::npos);
            const std::string packed = fromBase64(payload);
            const int w = key("s"), h = key("v"), x = edit ? key("x") : 0, y = edit ? key("y") : 0;
            std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
            uLongf length = rgb.size();
            if (uncompress(rgb.data(), &length, reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK ||
                length != rgb.size())
                return {};
            if (transmit) {
                width = w;
                height = h;
                shown.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 255);
            } else {
                ++edits;
                if (x < 0 || w < 1 || x + w > width || y < 0 || y + h > height) return {};
            }
            for (int row = 0; row < h; ++row)
                for (int column = 0; column < w; ++column) {
                    const std::size_t p =
                        static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(column);
                    shown[static_cast<std::size_t>(y + row) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x + column)] =
                        nearestColour({rgb[p * 3], rgb[p * 3 + 1], rgb[p * 3 + 2]});
                }
        }
        keys.clear();
        payload.clear();
    }
    if (width != expectedWidth || height != expectedHeight) return {};
    return shown;
}

TEST(TerminalKitty, TheCommandsShowTheHeadlessRunnersPicture) {
    const capture_testing::DecodedPng expected = pictureAtPrompt();
    ASSERT_TRUE(expected.ok);
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited ? "a terminal that edits images" : "a terminal that takes them whole");
        int edits = 0;
        const std::vector<std::uint8_t> shown = kittyImage(streamUpToThePrompt(PictureMode::kitty, {edited}), edits);
        if (edited)
            EXPECT_GE(edits, 1) << "the whole image at the start, then edits of it";
        else
            EXPECT_EQ(edits, 0);
        EXPECT_EQ(differingPixels(shown, expected), 0u) << "pixels that differ from the headless runner's picture";
    }
}

// Edits of any size and content go as commands of one chunk each, and make the image they edit.
TEST(TerminalKitty, EditsAreOneChunkEach) {
    struct Case {
        const char* name;
        int width, top, height;
        bool noise;
    };
    const Case cases[] = {
        {"a few rows that pack small", 640, 10, 3, false},
        {"many rows of noise", 640, 0, 480, true},
        {"a single row of noise too large for a chunk", 4096, 5, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int height = 480;
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.width) * height * 3, 0);
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(c.width) * height, 0);
        std::uint32_t seed = 12345;
        for (std::size_t p = 0; p < indices.size(); ++p) {
            seed = seed * 1103515245 + 12345;
            const int y = static_cast<int>(p / static_cast<std::size_t>(c.width));
            const bool edited = y >= c.top && y < c.top + c.height;
            indices[p] = edited ? static_cast<std::uint8_t>(c.noise ? seed >> 16 & 15 : 9) : 0;
            const RgbColour& colour = screenPalette[indices[p]];
            rgb[p * 3] = colour.red;
            rgb[p * 3 + 1] = colour.green;
            rgb[p * 3 + 2] = colour.blue;
        }
        std::vector<std::uint8_t> black(rgb.size(), 0);
        std::string stream;
        appendKittyImage(stream, black.data(), c.width, height, 80, 30);
        appendKittyEdit(stream, rgb.data(), c.width, c.top, c.height);
        appendKittyShow(stream);
        int edits = 0;
        const std::vector<std::uint8_t> shown = kittyImage(stream, edits, c.width, height);
        EXPECT_GE(edits, 1);
        EXPECT_TRUE(shown == indices) << "the image after the edits differs";
    }
}

// ---- The iTerm2 images, decoded -----------------------------------------------------------------

// The picture that the positioned inline images leave on an image of width x height pixels in
// cells `cellHeight` pixels high (the 640 x 480 terminal of 8 x 16 cells unless told).
std::vector<std::uint8_t> itermPicture(const std::string& stream, int& images, int width = screenWidth,
                                       int height = screenHeight, int cellHeight = 16) {
    std::vector<std::uint8_t> shown(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    images = 0;
    const std::string start = "\x1b]1337;File=";
    for (std::size_t at = stream.find(start); at != std::string::npos; at = stream.find(start, at + 1)) {
        const std::size_t colon = stream.find(':', at), end = stream.find('\a', at);
        const std::size_t move = stream.rfind("\x1b[", at);
        if (colon == std::string::npos || end == std::string::npos || move == std::string::npos) return {};
        const int row = std::atoi(stream.c_str() + move + 2);
        const std::string png = fromBase64(std::string_view(stream).substr(colon + 1, end - colon - 1));
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
        image.format = PNG_FORMAT_RGB;
        std::vector<Rgb> pixels(static_cast<std::size_t>(image.width) * image.height);
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) ||
            image.width != static_cast<png_uint_32>(width))
            return {};
        const int top = (row - 1) * cellHeight;
        for (int y = 0; y < static_cast<int>(image.height) && top + y < height; ++y)
            for (int x = 0; x < width; ++x)
                shown[static_cast<std::size_t>(top + y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)] =
                    nearestColour(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                         static_cast<std::size_t>(x)]);
        ++images;
    }
    return shown;
}

TEST(TerminalIterm, TheImagesShowTheHeadlessRunnersPicture) {
    const capture_testing::DecodedPng expected = pictureAtPrompt();
    ASSERT_TRUE(expected.ok);
    int images = 0;
    const std::vector<std::uint8_t> shown = itermPicture(streamUpToThePrompt(PictureMode::iterm2), images);
    EXPECT_GE(images, 2) << "the whole picture at the start, then the changed rows";
    EXPECT_EQ(differingPixels(shown, expected), 0u) << "pixels that differ from the headless runner's picture";
}

}  // namespace
}  // namespace whirl

namespace whirl {
namespace {

// ---- The picture in grids of every size ------------------------------------------------------

// The positioned sixel bands of a stream on an image of width x height pixels in cells
// `cellHeight` high; empty when a band reaches past `limit` rows (the row that would scroll).
std::vector<std::uint8_t> sixelPicture(const std::string& stream, int width, int height, int cellHeight, int limit) {
    std::vector<std::uint8_t> shown(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    for (std::size_t at = stream.find("\x1bP"); at != std::string::npos; at = stream.find("\x1bP", at + 1)) {
        const std::size_t end = stream.find("\x1b\\", at);
        const std::size_t move = stream.rfind("\x1b[", at);
        if (end == std::string::npos || move == std::string::npos) return {};
        const int top = (std::atoi(stream.c_str() + move + 2) - 1) * cellHeight;
        int w = 0, h = 0;
        const std::vector<Rgb> pixels = decodeSixel(stream.substr(at, end + 2 - at), w, h);
        if (pixels.empty() || w != width) return {};
        EXPECT_LE(top + (h + 5) / 6 * 6, limit) << "a band of rows of six reaches the last row";
        for (int y = 0; y < h && top + y < height; ++y)
            for (int x = 0; x < width; ++x)
                shown[static_cast<std::size_t>(top + y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)] =
                    nearestColour(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                         static_cast<std::size_t>(x)]);
    }
    return shown;
}

// The pixel pictures stand in their image as in a window of its size, as the picture scaler of
// every binding draws them there: on grids below 640 x 480, exactly it, filled above it and at
// a whole factor, at heights that are and are not whole rows of six.
TEST(TerminalLayout, ThePictureStandsAsInAWindowOfTheImagesSize) {
    if (!commandExists("sixel2png")) GTEST_SKIP() << "sixel2png (Debian package libsixel-bin) is not installed";
    const capture_testing::DecodedPng prompt = pictureAtPrompt();
    ASSERT_TRUE(prompt.ok);
    auto surface = std::make_unique<Screen>();
    std::copy(prompt.indices.begin(), prompt.indices.end(), surface->pixels.begin());
    // A block of one line's pixels on black, which a picture scaled down must keep.
    for (int x = 400; x < 600; ++x) surface->pixels[static_cast<std::size_t>(300) * screenWidth + x] = 14;
    struct Case {
        const char* name;
        TerminalGrid grid;
    };
    const Case cases[] = {
        {"below 640 x 480: 40 x 20 cells of 8 x 16", {40, 20, 8, 16}},
        {"below, rows of an odd height: 70 x 25 cells of 7 x 15", {70, 25, 7, 15}},
        {"exactly 640 x 480 above the last row", {80, 31, 8, 16}},
        {"a height not whole rows of six: 100 x 34 cells of 10 x 19", {100, 34, 10, 19}},
        {"filled: 160 x 50 cells of 9 x 18", {160, 50, 9, 18}},
        {"a whole factor: 200 x 60 cells of 10 x 20", {200, 60, 10, 20}},
    };
    std::array<std::uint32_t, 16> identity{};
    for (std::uint32_t c = 0; c < 16; ++c) identity[c] = c;
    for (const Case& c : cases) {
        for (const PictureMode mode : {PictureMode::sixel, PictureMode::kitty, PictureMode::iterm2}) {
            SCOPED_TRACE(std::string(c.name) + ", " + pictureModeName(mode));
            TerminalPicture picture(mode, {true});
            picture.layOut(c.grid);
            const int width = picture.imageWidth(), height = picture.imageHeight();
            const int above = (c.grid.rows - 1) * c.grid.cellHeight;
            EXPECT_EQ(width, c.grid.columns * c.grid.cellWidth);
            EXPECT_EQ(height, mode == PictureMode::sixel ? above / 6 * 6 : above);
            surface->changes.noteEverything();
            std::string stream;
            ASSERT_TRUE(picture.draw(*surface, stream));
            PictureScaler scaler(identity);
            std::vector<std::uint32_t> expected(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            scaler.draw(*surface, {expected.data(), width, height, static_cast<std::size_t>(width)}, true);
            const WindowArea placed = placePicture(width, height);
            EXPECT_EQ(picture.picture().width, placed.width);
            EXPECT_EQ(picture.picture().height, placed.height);
            int pieces = 0;
            const std::vector<std::uint8_t> shown =
                mode == PictureMode::sixel   ? sixelPicture(stream, width, height, c.grid.cellHeight, above)
                : mode == PictureMode::kitty ? kittyImage(stream, pieces, width, height)
                                             : itermPicture(stream, pieces, width, height, c.grid.cellHeight);
            ASSERT_EQ(shown.size(), expected.size()) << "the stream does not decode to the image";
            std::size_t different = 0;
            for (std::size_t p = 0; p < shown.size(); ++p) different += shown[p] != expected[p];
            EXPECT_EQ(different, 0u) << "pixels that differ from the scaler's picture of " << placed.width << " x "
                                     << placed.height;
        }
    }
}

}  // namespace
}  // namespace whirl
