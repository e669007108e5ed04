/*
 * Runs inputInteger against an in-memory display and checks the number it returns, the text and
 * cursor it leaves on the screen, and how it ends. The fixture queues key presses beforehand, and
 * the display's wait callback hands over one per wait, so a test has to queue its keys before the
 * call. A test can also hook whileWaiting to look at the screen in the middle of the input. Since
 * the screen starts filled with one colour, cells that were never written can be told from printed
 * ones.
 */
#include "services/line_input.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory/memory_display.h"
#include "screen_reading.h"
#include "services/font.h"
#include "services/lifecycle.h"
#include "services/redirect.h"
#include "services/services.h"

namespace whirl {
namespace {

// Fifteen characters long: the question mark and blank that follow take columns 16 and 17, so
// typing starts in column 18.
constexpr std::string_view detailPrompt = "    New detail:";
constexpr std::uint8_t graphicsColour = 4;

using readback::cellShows;

// The text of a row from column 1, without the blanks and unreadable cells at its end.
std::string rowText(const Screen& screen, int row) {
    const std::string text = readback::rowText(screen, row);
    // On a row with nothing readable the search gives npos, and npos + 1 wraps to 0, so the result
    // is an empty string.
    return text.substr(0, text.find_last_not_of(" \x7f") + 1);
}

// Rows count from 1 and pixels from 0, so row 9 starts at y = 8 x cellHeight. One pixel of another
// colour is enough to fail, so printed blanks would show up too if they paint a background.
bool rowUntouched(const Screen& screen, int row) {
    for (int y = (row - 1) * cellHeight; y < row * cellHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            if (screen.pixel(x, y) != graphicsColour) return false;
    return true;
}

struct LineInputTest : ::testing::Test {
    MemoryDisplay display;
    std::unique_ptr<Services> services = std::make_unique<Services>(display);
    std::deque<KeyPress> presses;  // one arrives at each wait for a key
    std::function<void()> whileWaiting;
    int waits = 0;

    void SetUp() override {
        Screen& screen = services->screen;
        screen.open = true;
        screen.pixels.fill(graphicsColour);  // the animation that the prompt is typed over
        screen.textCursor = {8, 1};
        // The hook runs before the key is pushed, so at wait n it sees the screen after n - 1
        // keys. With no presses left, the callback requests the end instead of supplying a key.
        display.onWaitForKey = [this](KeyboardQueue& queue) {
            ++waits;
            if (whileWaiting) whileWaiting();
            if (presses.empty()) {
                queue.endRequested = true;
                return;
            }
            queue.push(presses.front());
            presses.pop_front();
        };
    }

    void type(std::string_view text) {
        for (char c : text) presses.push_back(KeyPress::character(static_cast<std::uint8_t>(c)));
    }
    void typeLine(std::string_view text) {
        type(text);
        presses.push_back(KeyPress::character(characterCode::enter));
    }
};

TEST_F(LineInputTest, PromptQuestionMarkAndABlockCursorInColumn18) {
    bool looked = false;
    whileWaiting = [&] {
        // Only the first wait shows the prompt with nothing typed yet; later ones have digits in
        // the cell under test.
        if (waits != 1) return;
        looked = true;
        EXPECT_EQ(rowText(services->screen, 8), "    New detail:?");
        EXPECT_TRUE(cellShows(services->screen, 8, 17, ' '));
        // The cell still shows the animation, inverted by the full block.
        const Glyph& block = glyphOf(219);
        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < cellWidth; ++x) {
                // The glyph's high bit is its leftmost pixel. Where the block has a bit set, the
                // colour below is XORed with textColour; elsewhere it stays as it was.
                std::uint8_t inverted = graphicsColour ^ ((block[y] & (0x80 >> x)) ? textColour : 0);
                ASSERT_EQ(services->screen.pixel(17 * cellWidth + x, 7 * cellHeight + y), inverted);
            }
    };
    typeLine("42");
    EXPECT_EQ(inputInteger(*services, detailPrompt), 42);
    EXPECT_TRUE(looked);
    EXPECT_EQ(rowText(services->screen, 8).substr(0, 19), "    New detail:? 42");
    EXPECT_EQ(services->screen.textCursor.row, 9);
    EXPECT_EQ(services->screen.textCursor.column, 1);
    EXPECT_TRUE(rowUntouched(services->screen, 9));
}

// Enter leaves the cursor on row 9, yet the first message stands on row 10. One message therefore
// puts the next prompt on row 11, and two put it on row 12.
TEST_F(LineInputTest, RefusedLinesAndTheRowsOfTheirMessages) {
    struct Case {
        const char* line;
        std::vector<std::string> rows;  // rows 10 on; row 9 is never painted
        int nextPromptRow;
    };
    const std::vector<Case> cases{
        {"abc", {"Redo from start"}, 11},
        {"1,2", {"Redo from start"}, 11},
        {"99999", {"Overflow", "Redo from start"}, 12},
        {"12.5%", {"Type mismatch", "Redo from start"}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts from a freshly filled screen, or text from the case before would spoil
        // the row 9 check.
        services->screen.pixels.fill(graphicsColour);
        services->screen.textCursor = {8, 1};
        typeLine(c.line);
        typeLine("7");
        EXPECT_EQ(inputInteger(*services, detailPrompt), 7);
        EXPECT_EQ(rowText(services->screen, 8), "    New detail:? " + std::string(c.line));
        EXPECT_TRUE(rowUntouched(services->screen, 9));
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(rowText(services->screen, 10 + static_cast<int>(i)), c.rows[i]);
        EXPECT_EQ(rowText(services->screen, c.nextPromptRow), "    New detail:? 7");
        EXPECT_EQ(services->screen.textCursor.row, c.nextPromptRow + 1);
    }
}

TEST_F(LineInputTest, TheFirstLineThatConvertsIsReturned) {
    for (const char* line : {"abc", "99999", "12.5%", "300", "400"}) typeLine(line);
    EXPECT_EQ(inputInteger(*services, detailPrompt), 300);
    // Three lines are refused and 300 is accepted, which leaves the three digits of 400 and its
    // Enter: four presses.
    EXPECT_EQ(presses.size(), 4u) << "the line after it stays unread";
}

// A page keeps its on-screen keyboard up for as long as this says; the keys may all have been
// typed before the prompt, so that no wait is ever seen.
TEST_F(LineInputTest, TheLineInputLastsFromTheFirstPromptToTheAcceptedNumberOrTheEnding) {
    std::vector<std::pair<int, int>> seen;
    whileWaiting = [&] { seen.emplace_back(display.lineInputsStarted, display.lineInputsEnded); };
    typeLine("abc");
    typeLine("300");
    EXPECT_EQ(inputInteger(*services, detailPrompt), 300);
    // Three characters and Enter, twice, make eight waits, and each must see one input started and
    // none ended.
    const std::vector<std::pair<int, int>> throughout(8, {1, 0});
    EXPECT_EQ(seen, throughout) << "one line input through the refused line";
    EXPECT_EQ(display.lineInputsStarted, 1);
    EXPECT_EQ(display.lineInputsEnded, 1);

    type("12");
    presses.push_back(KeyPress::character(characterCode::ctrlC));
    EXPECT_THROW(inputInteger(*services, detailPrompt), ProgramExit);
    // The display's counters keep running across calls, so the second input brings both to 2.
    EXPECT_EQ(display.lineInputsStarted, 2);
    EXPECT_EQ(display.lineInputsEnded, 2) << "a break ends it too";
}

TEST_F(LineInputTest, TheEighthPromptAfterSevenSyntaxFaultsScrollsAtItsLineEnd) {
    // From row 8 every refused line moves the prompt three rows down: 8, 11, ..., 29.
    for (int i = 0; i < 7; ++i) typeLine("x");
    int eighthPromptRow = 0;
    whileWaiting = [&] {
        // Seven refused lines of one character and Enter use 14 waits, so the fifteenth is the
        // first one at the eighth prompt.
        if (waits == 15) eighthPromptRow = services->screen.textCursor.row;
    };
    typeLine("5");
    EXPECT_EQ(inputInteger(*services, detailPrompt), 5);
    EXPECT_EQ(eighthPromptRow, 29);
    // The prompt was typed on row 29; Enter scrolls the screen up by one, so it is now read from
    // row 28 and the cursor stays on row 29.
    EXPECT_EQ(rowText(services->screen, 28), "    New detail:? 5");
    EXPECT_EQ(rowText(services->screen, 29), "");
    EXPECT_EQ(services->screen.textCursor.row, 29);
    EXPECT_EQ(services->screen.textCursor.column, 1);
}

TEST_F(LineInputTest, APromptEndingInColumn80StartsTheInputOnTheNextRow) {
    // From column 64 the fifteen prompt characters end in column 78, the question mark takes 79
    // and the blank 80.
    services->screen.textCursor = {8, 64};
    typeLine("9");
    EXPECT_EQ(inputInteger(*services, detailPrompt), 9);
    EXPECT_EQ(rowText(services->screen, 8).substr(63), "    New detail:?");
    EXPECT_TRUE(cellShows(services->screen, 8, 80, ' '));
    EXPECT_EQ(rowText(services->screen, 9), "9");
    EXPECT_EQ(services->screen.textCursor.row, 10);
}

TEST_F(LineInputTest, CtrlCShowsBreakAfterTheTypedText) {
    type("12");
    presses.push_back(KeyPress::extended(extendedCode::left));  // Left: the break still follows the whole text
    presses.push_back(KeyPress::character(characterCode::ctrlC));
    EXPECT_THROW(inputInteger(*services, detailPrompt), ProgramExit);
    EXPECT_EQ(services->lifecycle.ending, Ending::breakExit);
    // Left had put the cursor back on the 2, so a break shown at the cursor would have overwritten
    // it.
    EXPECT_EQ(rowText(services->screen, 8), "    New detail:? 12*Break*");
    EXPECT_EQ(rowText(services->screen, 9), "Hit any key to return to system");
}

TEST_F(LineInputTest, WithOutputRedirectedThePromptAndTheLineGoOutAsBytes) {
    services->flags.consoleOutput = false;
    type("12");
    presses.push_back(KeyPress::extended(extendedCode::left));
    presses.push_back(KeyPress::character(characterCode::enter));
    // A spare line: were the first one refused, the call would return 300 instead of 12.
    typeLine("300");
    Integer value = inputInteger(*services, detailPrompt);
    EXPECT_EQ(value, 12);
    // The bytes after the prompt read 212 although the value is 12, so the redirected output is
    // not simply the accepted number.
    EXPECT_EQ(display.standardOutput, "    New detail:? 212\r\n");
    EXPECT_EQ(services->redirect.outputColumn, 1);
}

}  // namespace
}  // namespace whirl
