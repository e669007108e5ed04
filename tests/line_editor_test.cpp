/*
 * Drives editLine with scripted keys or redirected input bytes and checks the returned line, the
 * bells, the painted cells and the way the editor is left. Keys are queued in batches, and the
 * display's wait hook delivers one batch per wait; this decides whether characters arrive singly
 * or as a group the editor types at once. The whileWaiting hook looks at the screen between
 * batches, when the cursor is visible. When the batches run out the hook requests the end, so a
 * script without Enter leaves by an exception instead of waiting forever. The redirection tests
 * switch the console flags and feed display.standardInput instead.
 */
#include "services/line_editor.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory/memory_display.h"
#include "screen_reading.h"
#include "services/font.h"
#include "services/lifecycle.h"
#include "services/redirect.h"
#include "services/run_time_error.h"
#include "services/services.h"

namespace whirl {
namespace {

namespace code = extendedCode;
constexpr KeyPress enterKey = KeyPress::character(characterCode::enter);
constexpr KeyPress backspaceKey = KeyPress::character(characterCode::backspace);
constexpr KeyPress escKey = KeyPress::character(characterCode::esc);
constexpr KeyPress tabKey = KeyPress::character(characterCode::tab);
constexpr KeyPress leftKey = KeyPress::extended(code::left);
constexpr KeyPress rightKey = KeyPress::extended(code::right);
constexpr KeyPress homeKey = KeyPress::extended(code::home);
constexpr KeyPress endKey = KeyPress::extended(code::end);
constexpr KeyPress insertKey = KeyPress::extended(code::insert);
constexpr KeyPress deleteKey = KeyPress::extended(code::deleteKey);
constexpr KeyPress wordLeftKey = KeyPress::extended(code::ctrlLeft);
constexpr KeyPress wordRightKey = KeyPress::extended(code::ctrlRight);
constexpr KeyPress ctrlEndKey = KeyPress::extended(code::ctrlEnd);
constexpr KeyPress upKey = KeyPress::extended(code::up);
constexpr KeyPress f1Key = KeyPress::extended(code::f1);
constexpr KeyPress f12Key = KeyPress::extended(code::f12);
constexpr KeyPress shiftF1Key = KeyPress::extended(code::shiftF1);
constexpr KeyPress altQKey = KeyPress::extended(code::altQ);
constexpr KeyPress ctrlTwoKey = KeyPress::extended(code::ctrlTwo);
// Stands for an extended code the editor has no action for: it is dropped without a bell, unlike
// upKey or altQKey.
constexpr KeyPress unknownExtendedKey = KeyPress::extended(200);
constexpr KeyPress extended(std::uint8_t value) { return KeyPress::extended(value); }
// Expects an upper-case letter or one of the characters that follow Z in ASCII. 'H' is 7 past 'A'
// and gives code 8, backspace; ']' is 28 past it and gives 0x1D, which the editor takes as left.
KeyPress control(char letter) {
    return KeyPress::character(static_cast<std::uint8_t>(characterCode::ctrlA + (letter - 'A')));
}

// A key sequence written as texts (one press per byte) and single presses.
struct KeyItem {
    // The constructors are deliberately usable as implicit conversions, so a braced list can mix
    // texts and presses. This one stops at the first zero byte, so a zero character has to be
    // passed as a single press.
    KeyItem(const char* typed) : text(typed) {}
    KeyItem(std::string typed) : text(std::move(typed)) {}
    KeyItem(KeyPress single) : press(single), isText(false) {}
    std::string text;
    KeyPress press;
    bool isText = true;
};

// Flattens the items in order: keys({"123", leftKey}) gives four presses. It says nothing about
// timing; the caller decides whether they arrive together or one by one.
std::vector<KeyPress> keys(std::initializer_list<KeyItem> items) {
    std::vector<KeyPress> presses;
    for (const KeyItem& item : items) {
        if (!item.isText) {
            presses.push_back(item.press);
            continue;
        }
        // The cast keeps codes from 0x80 up in the range 128 to 255 where char is signed.
        for (char c : item.text) presses.push_back(KeyPress::character(static_cast<std::uint8_t>(c)));
    }
    return presses;
}

using readback::cellShows;
using readback::textAt;

// A graphics pattern under a cell, so that painting it can be told from leaving it alone.
void paintPattern(Screen& screen, int row, int column) {
    // Rows and columns count from 1 and pixels from 0, hence the subtractions. The values run from
    // 1 to 7, so no pixel in the cell is 0 and the cell cannot pass for an untouched blank one.
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth; ++x)
            screen.row((row - 1) * cellHeight + y)[(column - 1) * cellWidth + x] =
                static_cast<std::uint8_t>((x + y) % 7 + 1);
}

struct LineEditorTest : ::testing::Test {
    MemoryDisplay display;
    std::unique_ptr<Services> services = std::make_unique<Services>(display);
    std::deque<std::vector<KeyPress>> batches;  // each batch arrives at one wait for a key
    std::function<void()> whileWaiting;         // called at each wait, before the next batch arrives
    int waits = 0;

    void SetUp() override {
        services->screen.open = true;
        // From column 18 to column 80 there are 63 cells. The tests about row ends use that length
        // to fill the row exactly.
        services->screen.textCursor = {8, 18};
        display.onWaitForKey = [this](KeyboardQueue& queue) {
            ++waits;
            // Runs before the batch is delivered, so at wait n the screen shows the effect of the
            // first n - 1 batches.
            if (whileWaiting) whileWaiting();
            if (batches.empty()) {
                // The editor answers this by throwing ProgramExit, so a script that runs dry ends
                // the test instead of hanging it.
                queue.endRequested = true;
                return;
            }
            // The whole batch enters the queue at once, which is what lets the editor take several
            // characters as one group.
            for (KeyPress press : batches.front()) queue.push(press);
            batches.pop_front();
        };
    }

    // Every press arrives on its own, so no two characters are typed as one group.
    void feedOneByOne(const std::vector<KeyPress>& presses) {
        for (KeyPress press : presses) batches.push_back({press});
    }

    // Adds the Enter itself, so the presses passed in must not contain one: the line would be
    // accepted early and the remaining batches would leak into the next call.
    std::string edit(const std::vector<KeyPress>& presses) {
        feedOneByOne(presses);
        feedOneByOne({enterKey});
        return editLine(*services);
    }
};

TEST_F(LineEditorTest, EachKeyEditsTheLineOrSoundsTheBell) {
    struct Case {
        const char* name;
        std::vector<KeyPress> presses;
        std::string line;
        int bells;
    };
    // Some results need tracing. Backspace at position 0 removes the character under the cursor,
    // so "123" becomes "23". A tab fills with blanks up to the next multiple of 8: from position 3
    // it types five, and from position 1 of "123456789" it overwrites seven, leaving the 9. Word
    // left in "12.34+" skips the plus and stops on the 3, because punctuation separates words, so
    // X gives "12.X4+".
    const std::vector<Case> cases{
        {"typed", keys({"123"}), "123", 0},
        {"backspace", keys({"123", backspaceKey}), "12", 0},
        {"backspace in the middle", keys({"123", leftKey, backspaceKey}), "13", 0},
        {"backspace at 0", keys({"123", homeKey, backspaceKey}), "23", 0},
        {"backspace on an empty line", keys({backspaceKey, "4"}), "4", 0},
        {"Ctrl+H is backspace", keys({"123", control('H')}), "12", 0},
        {"delete", keys({"123", homeKey, deleteKey}), "23", 0},
        {"delete at the end", keys({"123", deleteKey}), "123", 0},
        {"left then overwrite", keys({"15", leftKey, "0"}), "10", 0},
        {"left at 0", keys({"1", leftKey, leftKey, "2"}), "2", 0},
        {"Ctrl+] is left", keys({"15", control(']'), "0"}), "10", 0},
        {"right at the end types a blank", keys({"12", rightKey}), "12 ", 0},
        {"right inside", keys({"12", homeKey, rightKey, "x"}), "1x", 0},
        {"Ctrl+\\ is right", keys({"12", control('\\')}), "12 ", 0},
        {"home overwrites", keys({"23", homeKey, "1"}), "13", 0},
        {"end", keys({"12", homeKey, endKey, "3"}), "123", 0},
        {"Ctrl+K and Ctrl+N", keys({"23", control('K'), control('R'), "1", control('N'), "4"}), "1234", 0},
        {"insert", keys({"15", leftKey, insertKey, "0"}), "105", 0},
        {"insert twice", keys({"15", leftKey, insertKey, insertKey, "0"}), "10", 0},
        {"Ctrl+R is insert", keys({"15", leftKey, control('R'), "0"}), "105", 0},
        {"insert stays on while typing", keys({"19", leftKey, insertKey, "0", "5"}), "1059", 0},
        {"a moving key ends insert", keys({"15", insertKey, leftKey, "0"}), "10", 0},
        {"Ctrl+J ends insert", keys({"15", leftKey, insertKey, control('J'), "0"}), "10", 0},
        {"insert at the end appends", keys({"1", insertKey, "2"}), "12", 0},
        {"esc", keys({"123", escKey, "4"}), "4", 0},
        {"Ctrl+U", keys({"123", leftKey, control('U'), "4"}), "4", 0},
        {"Ctrl+End", keys({"12345", homeKey, rightKey, rightKey, ctrlEndKey}), "12", 0},
        {"Ctrl+E", keys({"12345", leftKey, control('E'), "9"}), "12349", 0},
        {"tab at 3", keys({"abc", tabKey, "x"}), "abc     x", 0},
        {"tab at 0 and 8", keys({tabKey, tabKey, "x"}), std::string(16, ' ') + "x", 0},
        {"tab overwrites", keys({"123456789", homeKey, rightKey, tabKey}), "1       9", 0},
        {"word left", keys({"ab  cd", wordLeftKey, insertKey, "X"}), "ab  Xcd", 0},
        {"word left twice", keys({"ab  cd", wordLeftKey, wordLeftKey, "X"}), "Xb  cd", 0},
        {"word left from a word's middle", keys({"abc def", leftKey, wordLeftKey, "X"}), "abc Xef", 0},
        {"word left over punctuation", keys({"12.34+", wordLeftKey, "X"}), "12.X4+", 0},
        {"Ctrl+B", keys({"ab cd", control('B'), "X"}), "ab Xd", 0},
        {"word right", keys({"ab  cd", homeKey, wordRightKey, "X"}), "ab  Xd", 0},
        {"word right at the last word", keys({"ab cd", homeKey, wordRightKey, wordRightKey, "X"}), "ab cdX", 0},
        {"word right from blanks", keys({"  ab", homeKey, control('F'), "X"}), "  Xb", 0},
        {"typed control characters",
         keys({control('A'), control('D'), control('O'), control('P'), control('Q'), control('S'), control('V'),
               control('W'), control('X'), control('Y'), control('Z')}),
         "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a", 0},
        {"bell characters",
         keys({"1", control('G'), control('L'), KeyPress::character(characterCode::ctrlCaret),
               KeyPress::character(characterCode::ctrlUnderscore)}),
         "1", 4},
        {"bell extended keys",
         keys({"1", upKey, extended(code::down), extended(code::pageUp), extended(code::pageDown),
               extended(code::ctrlHome), extended(code::ctrlPageUp), extended(code::ctrlPageDown),
               extended(code::shiftTab), extended(code::ctrlPrintScreen), altQKey, extended(code::altM),
               extended(code::altEquals), ctrlTwoKey, shiftF1Key, extended(code::altF10), extended(code::altF12)}),
         "1", 16},
        {"ignored keys",
         keys({"1", f1Key, extended(code::f10), extended(code::f11), f12Key, unknownExtendedKey, KeyPress::character(0),
               "2"}),
         "12", 0},
        {"253 is dropped", keys({"1", KeyPress::character(253), "2"}), "12", 0},
        {"high codes are typed", keys({"\x80\xfe\xff"}), "\x80\xfe\xff", 0},
        {"Ctrl+T", keys({"12", control('T'), "3"}), "123", 0},
        {"enter in the middle takes the whole line", keys({"123", homeKey}), "123", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one Services and one display. The bell count adds up, and editLine
        // leaves the cursor behind the previous line, so both are set back.
        display.bellsSounded = 0;
        services->screen.textCursor = {8, 18};
        EXPECT_EQ(edit(c.presses), c.line);
        EXPECT_EQ(display.bellsSounded, c.bells);
    }
}

TEST_F(LineEditorTest, TheLongestLineRefusesOneMoreCharacter) {
    std::string full(longestInputLine, '7');
    // The line is already full, so the 8, the blank that right would type at the end and the tab
    // are refused with one bell apiece, three in total.
    feedOneByOne(keys({full, "8", rightKey, tabKey}));
    // Backspace makes room for exactly one character, which shows that the refusals left the line
    // and its editing state intact.
    feedOneByOne(keys({backspaceKey, "9", enterKey}));
    EXPECT_EQ(editLine(*services), std::string(longestInputLine - 1, '7') + "9");
    EXPECT_EQ(display.bellsSounded, 3);
}

TEST_F(LineEditorTest, OverwritingAFullLineIsAccepted) {
    // The 1 and the 2 replace characters and leave the length unchanged, so they are accepted. In
    // insert mode the 3 would lengthen the line and is refused, which accounts for the single
    // bell.
    feedOneByOne(keys({std::string(longestInputLine, '7'), homeKey, "12", insertKey, "3", enterKey}));
    EXPECT_EQ(editLine(*services), "12" + std::string(longestInputLine - 2, '7'));
    EXPECT_EQ(display.bellsSounded, 1);
}

TEST_F(LineEditorTest, WaitingCharactersAreTypedAsOneGroupOfUpToSixteen) {
    // 240 characters one by one, then 17 waiting at once: the first sixteen would make 256 and are
    // refused together; the seventeenth alone fits.
    feedOneByOne(keys({std::string(240, 'a')}));
    batches.push_back(keys({std::string(17, 'b')}));
    // 240 + 1 + 14 = 255, exactly the longest line, so this group is accepted whole. It would be
    // refused if even one more b had been let in.
    batches.push_back(keys({std::string(14, 'c'), enterKey}));
    EXPECT_EQ(editLine(*services), std::string(240, 'a') + "b" + std::string(14, 'c'));
    EXPECT_EQ(display.bellsSounded, 1);
}

TEST_F(LineEditorTest, AGroupEndsAtTheFirstOtherKey) {
    // All the keys wait together, yet left has to act between the texts: "ab", left, and c
    // overwrites the b to give "ac"; then home and insert put "xy" in front. If the characters
    // were gathered across the left key, the line would begin as "abc".
    batches.push_back(keys({"ab", leftKey, "c", homeKey, insertKey, "xy", enterKey}));
    EXPECT_EQ(editLine(*services), "xyac");
    EXPECT_EQ(waits, 1);
}

TEST_F(LineEditorTest, ALineSpansRowsFromItsStartCell) {
    services->screen.textCursor = {8, 18};
    // The 63 x's fill columns 18 to 80 of row 8, so the digits start in column 1 of row 9 and the
    // cursor ends in column 11, after the tenth digit.
    feedOneByOne(keys({std::string(63, 'x') + "0123456789", enterKey}));
    editLine(*services);
    EXPECT_EQ(textAt(services->screen, 8, 18, 63), std::string(63, 'x'));
    EXPECT_EQ(textAt(services->screen, 9, 1, 10), "0123456789");
    EXPECT_EQ(services->screen.textCursor.row, 9);
    EXPECT_EQ(services->screen.textCursor.column, 11);
}

TEST_F(LineEditorTest, ShorteningBlanksTheFreedCellsAndEscReturnsToTheStart) {
    // With a pattern underneath, a blank in one of these cells proves that the editor painted it.
    for (int column = 18; column <= 40; ++column) paintPattern(services->screen, 8, column);
    feedOneByOne(keys({"12345", leftKey, leftKey, backspaceKey}));
    TextCursor afterBackspace;
    std::string shownAfterBackspace;
    whileWaiting = [&] {
        // Eight presses were fed, one per wait, so the ninth wait is the first at which the
        // backspace has taken effect.
        if (waits == 9) {  // after the eighth key; the cursor stands on the 5
            afterBackspace = services->screen.textCursor;
            // The backspace removed the 3, leaving "1245" with a freed cell after it. Column 20 is
            // left out of the reading because the cursor stands there and inverts the cell's
            // pixels.
            shownAfterBackspace = textAt(services->screen, 8, 18, 2) + textAt(services->screen, 8, 21, 2);
        }
    };
    feedOneByOne(keys({escKey, enterKey}));
    editLine(*services);
    EXPECT_EQ(shownAfterBackspace, "125 ");
    EXPECT_EQ(afterBackspace.column, 20);
    EXPECT_EQ(textAt(services->screen, 8, 18, 5), "     ");
    EXPECT_EQ(services->screen.textCursor.column, 18);
    // The cursor did stand on column 23 after the fifth character, but showing and removing it
    // restores the pattern; only typed or freed cells are painted.
    EXPECT_FALSE(cellShows(services->screen, 8, 23, ' ')) << "a cell the line never reached was painted";
}

TEST_F(LineEditorTest, ALineEndingInColumn80PutsTheCursorOnABlankBelow) {
    // The pattern makes the blank under the new cursor position visible: row 9 would otherwise
    // look empty whether or not the editor painted it.
    paintPattern(services->screen, 9, 1);
    feedOneByOne(keys({std::string(63, 'x'), enterKey}));
    editLine(*services);
    EXPECT_TRUE(cellShows(services->screen, 9, 1, ' '));
    EXPECT_EQ(services->screen.textCursor.row, 9);
    EXPECT_EQ(services->screen.textCursor.column, 1);
}

TEST_F(LineEditorTest, APendingColumn81StartsTheLineOnTheNextRow) {
    // Column 81 means that column 80 has been filled and the move to the next row is still
    // pending. The editor has to resolve this before it takes its start cell, or the line would
    // begin outside the row.
    services->screen.textCursor = {8, 81};
    paintPattern(services->screen, 9, 1);
    paintPattern(services->screen, 9, 2);
    TextCursor cursorWhileWaiting;
    bool blockWhileWaiting = false;
    whileWaiting = [&] {
        // The first wait comes before any key, so it shows how the editor prepared the start cell.
        if (waits != 1) return;
        cursorWhileWaiting = services->screen.textCursor;
        // A blank cell under the full block cursor shows the block itself.
        blockWhileWaiting = cellShows(services->screen, 9, 1, 219);
    };
    feedOneByOne(keys({"5", enterKey}));
    editLine(*services);
    EXPECT_EQ(cursorWhileWaiting.row, 9);
    EXPECT_EQ(cursorWhileWaiting.column, 1);
    EXPECT_TRUE(blockWhileWaiting);
    EXPECT_TRUE(cellShows(services->screen, 9, 1, '5'));
    // After the 5 the cursor moves to column 2, on a row the line has already entered, so that
    // cell keeps its pattern.
    EXPECT_FALSE(cellShows(services->screen, 9, 2, ' ')) << "only the start cell is blanked";
}

TEST_F(LineEditorTest, ACellBelowRow29ScrollsTheWindowAndTheStartCellMovesUp) {
    services->screen.textCursor = {29, 18};
    // Two marks to measure the scroll: the question mark just left of the start cell should rise
    // by one row, and the Q in the top row should disappear.
    paintCell(services->screen, 29, 17, '?');
    paintCell(services->screen, 1, 1, 'Q');
    // The 63 x's fill row 29, and going on needs row 30, which lies outside the scrolling window.
    // The window moves up and the start cell with it to row 28. Home then has to find the moved
    // cell, which the A overwriting the first x confirms.
    feedOneByOne(keys({std::string(63, 'x'), "yz", homeKey, "A", enterKey}));
    editLine(*services);
    EXPECT_TRUE(cellShows(services->screen, 28, 17, '?'));
    EXPECT_EQ(textAt(services->screen, 28, 18, 63), "A" + std::string(62, 'x'));
    EXPECT_EQ(textAt(services->screen, 29, 1, 3), "yz ");
    EXPECT_FALSE(cellShows(services->screen, 1, 1, 'Q')) << "the window scrolled exactly once";
    // Enter takes the cursor from behind the A to the end of the line, behind "yz" in columns 1
    // and 2.
    EXPECT_EQ(services->screen.textCursor.row, 29);
    EXPECT_EQ(services->screen.textCursor.column, 3);
}

TEST_F(LineEditorTest, EnterInsideALongLineTakesTheCursorToItsEnd) {
    services->screen.textCursor = {29, 18};
    // Insert mode keeps P before the end, so the line reaches column 80 without the cursor.
    feedOneByOne(keys({"1", leftKey, insertKey, std::string(62, 'x'), enterKey}));
    // Before Enter the line is 63 characters long and the cursor stands on the 1 in column 80, so
    // nothing has scrolled. Enter moves the cursor to the end, one cell past column 80, and that
    // move scrolls the window: the text ends up on row 28 and the cursor on row 29.
    editLine(*services);
    EXPECT_EQ(textAt(services->screen, 28, 18, 63), std::string(62, 'x') + "1");
    EXPECT_EQ(services->screen.textCursor.row, 29);
    EXPECT_EQ(services->screen.textCursor.column, 1);
}

TEST_F(LineEditorTest, CtrlTSwitchesTheKeyLineAndLeavesTheLine) {
    TextCursor before, after;
    whileWaiting = [&] {
        // The third wait follows the 2 and the fourth follows Ctrl+T, so the two positions enclose
        // the switch of the key line.
        if (waits == 3) before = services->screen.textCursor;
        if (waits == 4) after = services->screen.textCursor;
    };
    feedOneByOne(keys({"12", control('T'), enterKey}));
    EXPECT_EQ(editLine(*services), "12");
    EXPECT_TRUE(services->screen.keyLabelLine);
    // Row 30 is the key line. Its first label begins with 1 in column 1, and the last has its 10
    // in columns 73 and 74.
    EXPECT_TRUE(cellShows(services->screen, 30, 1, '1'));
    EXPECT_TRUE(cellShows(services->screen, 30, 73, '1'));
    EXPECT_TRUE(cellShows(services->screen, 30, 74, '0'));
    EXPECT_EQ(before.row, after.row);
    EXPECT_EQ(before.column, after.column);
}

// The cursor: the set pixels of the cursor glyph exclusive-or'ed with 15 over the painted
// screen, while the editor waits; after the line is accepted the screen is exactly as painted.
TEST_F(LineEditorTest, TheCursorIsAnInvertedBlockOnlyWhileWaiting) {
    struct Case {
        const char* name;
        std::vector<KeyPress> presses;  // fed one by one; the cursor is looked at after the last
        const char* painted;            // what the line shows from column 18
        int freed;                      // cells after it that a shortening blanked
        int column;
        std::uint8_t shape;
    };
    // Shape 219 is the full block for overwriting and 220 the lower half block for insert mode. In
    // the shortening case "123" becomes "23", so one cell after the text is expected blank. The
    // empty line expects no painting at all, only the cursor.
    const std::vector<Case> cases{
        {"empty line", {}, "", 0, 18, 219},
        {"after typing", keys({"12"}), "12", 0, 20, 219},
        {"insert mode", keys({"12", leftKey, insertKey}), "12", 0, 19, 220},
        {"insert mode ended by home", keys({"12", insertKey, homeKey}), "12", 0, 18, 219},
        {"after a shortening", keys({"123", homeKey, deleteKey}), "23", 1, 18, 219},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen& screen = services->screen;
        // The range includes column 17, left of the start cell, and cells to the right of the
        // longest text, so painting outside the line shows up in the comparison.
        for (int column = 17; column <= 22; ++column) paintPattern(screen, 8, column);
        // Copied before the editor runs and then painted by hand. It is the screen without a
        // cursor and serves for both the comparison during the wait and the one after Enter.
        auto expected = std::make_unique<Screen>(screen);
        int column = 18;
        for (const char* p = c.painted; *p; ++p) paintCell(*expected, 8, column++, static_cast<std::uint8_t>(*p));
        // Continues with the column reached by the text loop, so the blanks follow directly after
        // the painted characters.
        for (int i = 0; i < c.freed; ++i) paintCell(*expected, 8, column++, ' ');
        screen.textCursor = {8, 18};
        // lookAt counts waits within one case, so the count left by the previous case has to be
        // cleared.
        waits = 0;
        bool looked = false;
        const int lookAt = static_cast<int>(c.presses.size()) + 1;
        whileWaiting = [&] {
            if (waits != lookAt) return;
            looked = true;
            EXPECT_EQ(screen.textCursor.column, c.column);
            const Glyph& glyph = glyphOf(c.shape);
            for (int y = 0; y < screenHeight; ++y)
                for (int x = 0; x < screenWidth; ++x) {
                    // Row 8 is index 7 and the column is reduced by one likewise. In a glyph row
                    // the high bit is the leftmost pixel, so 0x80 is shifted right by the x
                    // position inside the cell.
                    bool inCursor = y / cellHeight == 7 && x / cellWidth == c.column - 1 &&
                                    (glyph[y % cellHeight] & (0x80 >> (x % cellWidth)));
                    std::uint8_t want = expected->pixel(x, y) ^ (inCursor ? textColour : 0);
                    if (screen.pixel(x, y) != want) {
                        ADD_FAILURE() << "pixel " << x << "," << y << ": expected " << int(want) << ", got "
                                      << int(screen.pixel(x, y));
                        // Stops at the first difference; a misplaced cell would otherwise report a
                        // failure for each of its wrong pixels.
                        return;
                    }
                }
        };
        feedOneByOne(c.presses);
        feedOneByOne({enterKey});
        editLine(*services);
        // Without this check a case whose wait number was never reached would pass with its cursor
        // unexamined.
        EXPECT_TRUE(looked);
        EXPECT_TRUE(screen.pixels == expected->pixels) << "the cursor left a trace";
    }
}

TEST_F(LineEditorTest, CtrlCAndCtrlBreakMoveToTheEndAndTakeTheBreakExit) {
    for (KeyPress breakPress : {control('C'), KeyPress::breakKey()}) {
        // Both presses use the same rows. Clearing the pixels keeps the text of the first round
        // from satisfying the checks of the second.
        services->screen.pixels.fill(0);
        services->screen.textCursor = {8, 18};
        services->lifecycle = {};
        // Home puts the cursor on the 1 before the break. The editor has to go to the end first,
        // or "*Break*" would be printed over the 12.
        feedOneByOne(keys({"12", homeKey, breakPress}));
        EXPECT_THROW(editLine(*services), ProgramExit);
        EXPECT_EQ(services->lifecycle.ending, Ending::breakExit);
        EXPECT_EQ(textAt(services->screen, 8, 18, 10), "12*Break* ");
        EXPECT_EQ(textAt(services->screen, 9, 1, 31), "Hit any key to return to system");
        batches.clear();
        // The wait behind the prompt finds no batch left and sets this request. If it stayed set,
        // the second round would start with an end already requested.
        services->keyboard.endRequested = false;
    }
}

TEST_F(LineEditorTest, AnEndRequestedByThePlatformEndsAsEscDoes) {
    feedOneByOne(keys({"12"}));
    EXPECT_THROW(editLine(*services), ProgramExit);
    EXPECT_EQ(services->lifecycle.ending, Ending::esc);
    // The blank in the third cell shows that the cursor was removed before the exception left the
    // editor.
    EXPECT_EQ(textAt(services->screen, 8, 18, 3), "12 ");
}

TEST_F(LineEditorTest, RedirectedInputBytesActAsKeys) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string line;
        int bells;
    };
    using namespace std::string_literals;
    // Literals are split after a hex escape where the next character is a hex digit, since "\x1b5"
    // would be read as one escape. The s suffix keeps the zero byte, at which a plain literal
    // would be cut off. In the last case the 8 fills the line to 255 and the 9 is refused alone;
    // as a group from the keyboard, both would be refused.
    const std::vector<Case> cases{
        {"plain", "12\r", "12", 0},
        {"backspace", "123\b4\r", "124", 0},
        {"esc erases",
         "123\x1b"
         "5\r",
         "5", 0},
        {"line feed does nothing", "1\n2\r", "12", 0},
        {"tab", "1\t2\r", "1       2", 0},
        {"zero types 254",
         "1\0"
         "2\r"s,
         "1\xfe"
         "2",
         0},
        {"254 sounds the bell",
         "1\xfe"
         "2\r",
         "12", 1},
        {"253 is typed", "1\xfd\r", "1\xfd", 0},
        {"control keys",
         "12\x1d\x12"
         "0\r",
         "102", 0},
        {"no groups", std::string(254, '7') + "89\r", std::string(254, '7') + "8", 1},
    };
    services->flags.consoleInput = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display.bellsSounded = 0;
        services->screen.textCursor = {8, 18};
        display.standardInput = c.bytes;
        // inputRead is the read position in standardInput. New text has to be read from its start,
        // not from where the previous case stopped.
        display.inputRead = 0;
        EXPECT_EQ(editLine(*services), c.line);
        EXPECT_EQ(display.bellsSounded, c.bells);
    }
    EXPECT_EQ(waits, 0) << "the keyboard queue is not used";
    EXPECT_EQ(textAt(services->screen, 8, 18, 3), std::string(3, '7')) << "painted while output is the console";
}

TEST_F(LineEditorTest, RedirectedInputEndingInsideTheLineIsInputPastEndOfFile) {
    services->flags.consoleInput = false;
    display.standardInput = "12";
    // The error number has to be inspected, which EXPECT_THROW does not allow. This path raises a
    // RunTimeError, which the editor's caller sees, instead of ending the program with
    // ProgramExit.
    try {
        editLine(*services);
        ADD_FAILURE() << "no error raised";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.errorNumber, inputPastEndOfFile);
    }
    EXPECT_EQ(textAt(services->screen, 8, 18, 3), "12 ") << "the cursor is removed";
}

TEST_F(LineEditorTest, RedirectedInputByteThreeTakesTheBreakExit) {
    services->flags.consoleInput = false;
    // Byte 0x0B is Ctrl+K and acts as home, so byte 3 arrives with the cursor on the 1. The text
    // "12*Break*" shows that the cursor was moved to the end first.
    display.standardInput = "12\x0b\x03";
    EXPECT_THROW(editLine(*services), ProgramExit);
    EXPECT_EQ(services->lifecycle.ending, Ending::breakExit);
    EXPECT_EQ(textAt(services->screen, 8, 18, 9), "12*Break*");
}

TEST_F(LineEditorTest, AReadThatASignalInterruptsIsRetriedUnlessTheEndWasRequested) {
    services->flags.consoleInput = false;
    display.standardInput = "12\r";
    // Two interrupted reads come before the first byte. The editor must not mistake them for the
    // end of the input, so the line is still read whole.
    display.interruptedReads = 2;
    EXPECT_EQ(editLine(*services), "12");
    EXPECT_EQ(services->lifecycle.ending, Ending::none);

    display.standardInput = "34\r";
    display.inputRead = 0;
    display.interruptedReads = 1;
    services->keyboard.endRequested = true;  // what the platform's pump reports after SIGTERM
    EXPECT_THROW(editLine(*services), ProgramExit);
    EXPECT_EQ(services->lifecycle.ending, Ending::esc);
    // No byte was consumed: the request is honoured at the interrupted read, before "34" is
    // touched.
    EXPECT_EQ(display.inputRead, 0u);
}

TEST_F(LineEditorTest, WithOutputRedirectedEnterWritesTheLineAndKeepsTheCursor) {
    services->flags.consoleOutput = false;
    TextCursor atEnter;
    whileWaiting = [&] {
        // Six presses arrive one by one and the last is Enter, so the sixth wait shows the
        // position from which the line is accepted.
        if (waits == 6) atEnter = services->screen.textCursor;  // Enter arrives at this wait
    };
    feedOneByOne(keys({"123", homeKey, rightKey, enterKey}));
    std::string line = editLine(*services);
    EXPECT_EQ(line, "123");
    // The cursor stood on the 2. The output is first the rest of the line from there, "23", and
    // then the whole line, "123". No line break follows.
    EXPECT_EQ(display.standardOutput, "23123");
    EXPECT_EQ(textAt(services->screen, 8, 18, 3), "123");
    // With the output on the console Enter would move the cursor to the end of the line; here it
    // stays in column 19.
    EXPECT_EQ(services->screen.textCursor.column, atEnter.column);
    EXPECT_EQ(atEnter.column, 19);
}

TEST_F(LineEditorTest, WithBothStreamsRedirectedNothingIsPaintedOrWritten) {
    services->flags.consoleInput = false;
    services->flags.consoleOutput = false;
    paintPattern(services->screen, 8, 18);
    auto before = std::make_unique<Screen>(services->screen);
    // Byte 2 is Ctrl+B, word left, so Enter comes with the cursor inside the line. With a keyboard
    // as input this would write the rest and the line; here standard output has to stay empty.
    display.standardInput =
        "12\x1b"
        "34\x02\r";
    std::string line = editLine(*services);
    EXPECT_EQ(display.standardOutput, "");
    EXPECT_EQ(line, "34");
    // The pattern laid in the start cell makes a single painted character or an unremoved cursor
    // show up as a difference.
    EXPECT_TRUE(services->screen.pixels == before->pixels);
}

}  // namespace
}  // namespace whirl
