/*
 * Checks how text is laid out and painted on the pixel screen by the console functions. Each test
 * sets the text cursor, prints through the services, then reads the characters back from the
 * pixels and compares the cursor. Rows and columns count from 1, and the cursor is the state that
 * carries over from one call to the next. Column 81 means a full row whose line break is still
 * pending: the break happens when the next character or line end arrives. With console output
 * switched off, the same calls write bytes to the display's standard output instead and leave the
 * screen alone.
 */
#include "services/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/key_commands.h"
#include "platform/memory/memory_display.h"
#include "screen_reading.h"
#include "services/services.h"

namespace whirl {
namespace {

using readback::cellShows;
using readback::rowText;
using readback::wholeRow;

// The order of the members matters: the services are built on the display and the screen reference
// points into the services, so each must be declared after what it uses. Every test gets a new
// fixture, so no cursor or pixel carries over between tests.
struct Console : ::testing::Test {
    MemoryDisplay display;
    std::unique_ptr<Services> services = std::make_unique<Services>(display);
    Screen& screen = services->screen;

    void SetUp() override { screen.open = true; }
    // The name labels a failure with the table row that caused it.
    void expectCursor(int row, int column, const std::string& name = "") {
        EXPECT_EQ(screen.textCursor.row, row) << name;
        EXPECT_EQ(screen.textCursor.column, column) << name;
    }
};

TEST_F(Console, StartUpLinesRepaintOnlyTheirOwnCells) {
    const std::vector<std::string> lines{"Press [Esc] to exit",
                                         "Press [Enter] to change",
                                         "Press [Space] to set detail",
                                         "Press [Tab] to set mode",
                                         "",
                                         "Press [Enter] now to begin"};
    // A background of 4 instead of 0 shows up any cell that was cleared without being printed on.
    screen.pixels.fill(4);
    showInstructions(*services);
    expectCursor(7, 1);
    for (int row = 1; row <= textRows; ++row)
        for (int column = 1; column <= textColumns; ++column) {
            // Null below row 6, where no line is printed. Row 5 has an empty line, so no column
            // passes the size test below and the whole row must still be colour 4, as must the
            // cells to the right of each shorter line.
            const std::string* line = row <= 6 ? &lines[static_cast<std::size_t>(row - 1)] : nullptr;
            if (line && column <= static_cast<int>(line->size())) {
                EXPECT_TRUE(cellShows(screen, row, column, static_cast<std::uint8_t>((*line)[column - 1])))
                    << "row " << row << " column " << column;
                continue;
            }
            bool untouched = true;
            // Turns the cell numbers, which start at 1, into pixels, which start at 0: row 1
            // covers y from 0 to cellHeight - 1.
            for (int y = (row - 1) * cellHeight; y < row * cellHeight; ++y)
                for (int x = (column - 1) * cellWidth; x < column * cellWidth; ++x)
                    untouched &= screen.pixel(x, y) == 4;
            EXPECT_TRUE(untouched) << "row " << row << " column " << column;
        }
}

// A number is followed by a space, and one that is not negative also has a space where the minus
// sign would be. Printing it ends the line as well, so the cursor is at the start of row 2
// afterwards.
TEST_F(Console, IntegersInListFormatAfterTheLabel) {
    struct Case {
        Integer value;
        std::string shown;
    };
    // Only the first element names its type: the list's element type is deduced from it, and the
    // plain braces after it are converted. The last two values are the ends of the signed 16-bit
    // range.
    for (const Case& c : {Case{150, " 150 "}, {-5, "-5 "}, {0, " 0 "}, {-32768, "-32768 "}, {32767, " 32767 "}}) {
        clearScreen(screen);
        printText(*services, "Current detail:");
        // The label has 15 characters, so the number begins in column 16.
        expectCursor(1, 16);
        printInteger(*services, c.value);
        EXPECT_EQ(rowText(screen, 1), wholeRow("Current detail:" + c.shown)) << "value " << c.value;
        expectCursor(2, 1, "value " + std::to_string(c.value));
    }
}

// An item that does not fit in the columns left moves whole to the next row; only one longer than
// 80 characters is broken, and then at the end of a row. For example, " 150 " has 5 characters:
// from column 76 it just fits, while from column 77 only 4 columns are left, so it goes to row 2
// and its line end puts the cursor on row 3.
TEST_F(Console, FittingRule) {
    const std::string hundred(100, 'h'), eighty(80, 'e');
    struct Case {
        const char* name;
        int startColumn;
        std::function<void(Services&)> print;
        std::vector<std::string> rows;  // rows 1..3
        int row, column;
    };
    const std::vector<Case> cases{
        {"five characters in four columns", 77, [](Services& s) { printInteger(s, 150); }, {"", " 150 ", ""}, 3, 1},
        {"five characters in five columns",
         76,
         [](Services& s) { printInteger(s, 150); },
         {std::string(75, ' ') + " 150 ", "", ""},
         2,
         1},
        {"pending column, one character", 81, [](Services& s) { printText(s, "A"); }, {"", "A", ""}, 2, 2},
        {"pending column, empty item", 81, [](Services& s) { printText(s, ""); }, {"", "", ""}, 1, 81},
        {"pending column, empty line", 81, [](Services& s) { printLine(s, ""); }, {"", "", ""}, 2, 1},
        {"longer than a row from column 1",
         1,
         [&](Services& s) { printText(s, hundred); },
         {std::string(80, 'h'), std::string(20, 'h'), ""},
         2,
         21},
        {"longer than a row from column 5",
         5,
         [&](Services& s) { printText(s, hundred); },
         {"", std::string(80, 'h'), std::string(20, 'h')},
         3,
         21},
        {"a full row ended moves one row",
         1,
         [&](Services& s) {
             // Eighty characters leave the cursor at column 81 of row 1. The line end uses up that
             // pending break instead of adding a second one, so B lands on row 2, not row 3.
             printLine(s, eighty);
             printText(s, "B");
         },
         {eighty, "B", ""},
         2,
         2},
        // From column 2 the row has 79 columns left: one more character starts the next row.
        {"79 characters from column 2",
         2,
         [](Services& s) { printText(s, std::string(79, 'f')); },
         {" " + std::string(79, 'f'), "", ""},
         1,
         81},
        {"80 characters from column 2", 2, [&](Services& s) { printText(s, eighty); }, {"", eighty, ""}, 2, 81},
        {"exactly the columns left",
         71,
         [](Services& s) { printLine(s, "0123456789"); },
         {std::string(70, ' ') + "0123456789", "", ""},
         2,
         1},
    };
    for (const Case& c : cases) {
        clearScreen(screen);
        // Only the column is set; the cases count on clearScreen having put the cursor back on row
        // 1.
        screen.textCursor.column = c.startColumn;
        c.print(*services);
        for (int row = 1; row <= 3; ++row)
            EXPECT_EQ(rowText(screen, row), wholeRow(c.rows[static_cast<std::size_t>(row - 1)]))
                << c.name << ", row " << row;
        expectCursor(c.row, c.column, c.name);
    }
}

// Filling column 80 does not wrap at once: the cursor waits at column 81, and the next character
// is painted in column 1 of the row below, leaving the cursor at column 2.
TEST_F(Console, PutCharacterWrapsFromThePendingColumn) {
    screen.textCursor = {4, 80};
    putCharacter(*services, 'x');
    expectCursor(4, 81);
    EXPECT_TRUE(cellShows(screen, 4, 80, 'x'));
    putCharacter(*services, 'y');
    expectCursor(5, 2);
    EXPECT_TRUE(cellShows(screen, 5, 1, 'y'));
    // Control codes are painted as glyphs, not obeyed.
    putCharacter(*services, 13);
    expectCursor(5, 3);
    EXPECT_TRUE(cellShows(screen, 5, 2, 13));
}

TEST_F(Console, LineEndOnRow29ScrollsTheWindowWithItsGraphics) {
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) screen.row(y)[x] = static_cast<std::uint8_t>((x * 3 + y * 5) % 16);
    const std::vector<std::uint8_t> before(screen.pixels.begin(), screen.pixels.end());
    // Reads from a copy, since the scroll changes the screen's own pixels in place.
    auto old = [&](int x, int y) { return before[static_cast<std::size_t>(y) * screenWidth + x]; };
    screen.textCursor = {29, 40};
    newLine(*services);
    expectCursor(29, 1);
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            // Three bands with rows 16 pixels high: rows 1 to 28 (y below 448) take the pixels
            // from 16 lines further down, row 29 (448 to 463) becomes 0, and row 30 lies outside
            // the window and keeps its pixels.
            std::uint8_t expected = y < 448 ? old(x, y + 16) : y < 464 ? 0 : old(x, y);
            ASSERT_EQ(screen.pixel(x, y), expected) << "pixel (" << x << "," << y << ")";
        }
    // Text printed on row 29 moves up with its line end.
    clearScreen(screen);
    screen.textCursor = {29, 1};
    printLine(*services, "last");
    EXPECT_EQ(rowText(screen, 28), wholeRow("last"));
    EXPECT_EQ(rowText(screen, 29), wholeRow(""));
    expectCursor(29, 1);
    // And so does the record of the characters painted, which a display may show as text.
    const auto recorded = [&](int row) {
        // The record holds textColumns entries for each row, so row 28 begins at 27 * textColumns.
        return std::string(screen.characters.begin() + (row - 1) * textColumns,
                           screen.characters.begin() + (row - 1) * textColumns + 4);
    };
    EXPECT_EQ(recorded(28), "last");
    // The row that scrolls in is recorded as zero bytes, not as spaces.
    EXPECT_EQ(recorded(29), std::string(4, '\0'));
}

TEST_F(Console, SwitchKeyLine) {
    // Each label takes 8 columns, so the ten fill the 80 columns of the row and the last begins in
    // column 73.
    const std::string labels = wholeRow("1       2       3       4       5       6       7       8       9       10");
    screen.textCursor = {9, 9};
    switchKeyLine(screen);
    EXPECT_EQ(rowText(screen, 30), labels);
    expectCursor(9, 9);
    // Clearing the screen must keep the key line while it is on and, after the second switch, must
    // not bring it back.
    clearScreen(screen);
    EXPECT_EQ(rowText(screen, 30), labels);
    switchKeyLine(screen);
    EXPECT_EQ(rowText(screen, 30), wholeRow(""));
    clearScreen(screen);
    EXPECT_EQ(rowText(screen, 30), wholeRow(""));
}

TEST_F(Console, BellLeavesTheScreen) {
    screen.pixels.fill(3);
    soundBell(*services);
    EXPECT_EQ(display.bellsSounded, 1);
    // Every pixel must still be 3, so the bell may not flash or draw anything.
    EXPECT_EQ(std::count(screen.pixels.begin(), screen.pixels.end(), 3), screenWidth * screenHeight);
}

// The column here is that of the output, not of the screen cursor. After 78 characters only 2
// columns are left, so " 150 " gets a line break before it as well as its own after it. The 81 y's
// start in column 1 and are written unbroken, unlike on the screen. After z the 80 w's no longer
// fit, so a break comes first.
TEST_F(Console, RedirectedOutputWritesBytesAndFitsByTheOutputColumn) {
    services->flags.consoleOutput = false;
    screen.textCursor = {3, 3};
    printText(*services, std::string(78, 'x'));
    printInteger(*services, 150);
    printText(*services, "Current detail:");
    printInteger(*services, -5);
    printLine(*services, std::string(81, 'y'));
    printText(*services, "z");
    printText(*services, std::string(80, 'w'));
    EXPECT_EQ(display.standardOutput, std::string(78, 'x') + "\r\n 150 \r\nCurrent detail:-5 \r\n" +
                                          std::string(81, 'y') + "\r\nz\r\n" + std::string(80, 'w'));
    // Neither the pixels nor the cursor set above may change while the output is redirected.
    EXPECT_EQ(std::count(screen.pixels.begin(), screen.pixels.end(), 0), screenWidth * screenHeight);
    expectCursor(3, 3);
}

}  // namespace
}  // namespace whirl
