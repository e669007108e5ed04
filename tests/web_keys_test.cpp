// The translation of the browser's keydown events into key presses, and which of them keep the
// browser's own action. Each case is a press as Chromium reports it (key, code, modifiers).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_press_text.h"
#include "platform/web/web_keys.h"
#include "services/key_codes.h"

namespace {

namespace character = whirl::characterCode;
namespace code = whirl::extendedCode;
using whirl::BrowserKey;
using whirl::KeyPress;
using whirl::testing_support::describe;

// Takes an int so that character literals, named codes and plain numbers such as 130 all fit; the
// cast keeps the low 8 bits.
constexpr KeyPress ch(int code) { return KeyPress::character(static_cast<std::uint8_t>(code)); }
constexpr KeyPress ext(int code) { return KeyPress::extended(static_cast<std::uint8_t>(code)); }
constexpr KeyPress breakKey = KeyPress::breakKey();

// One bit each, so modifiers combine with |: ctrl | alt is 6. Being an unscoped enum, it lets that
// result pass as an unsigned. The last bit is no modifier key but marks a press repeated while the
// key is held.
enum Modifier : unsigned { none = 0, shift = 1, ctrl = 2, alt = 4, meta = 8, repeat = 16 };

// Here key is what the layout makes of the press and code names the physical key. The five flags
// fill BrowserKey by position and are all bool, so an exchange of two of them would still compile.
BrowserKey press(const char* key, const char* code, unsigned modifiers = none) {
    return {key,
            code,
            (modifiers & shift) != 0,
            (modifiers & ctrl) != 0,
            (modifiers & alt) != 0,
            (modifiers & meta) != 0,
            (modifiers & repeat) != 0};
}

// Whether the browser's default action is expected to be suppressed: prevented stands for
// preventDefault being true, keeps for false.
enum class Browser { prevented, keeps };

// One press into an empty queue and what must come of it. The expected presses and the browser's
// action are separate answers: Alt+Home gives an extended code and the browser still keeps the
// key.
struct Case {
    const char* name;
    BrowserKey key;
    std::vector<KeyPress> expected;
    Browser action;
};

// Rows where key and code disagree show which one counts. Without Ctrl or Alt the character wins:
// q typed on KeyA gives q. With Ctrl, a Cyrillic letter on KeyC still gives Ctrl+C, and with Alt,
// & on Digit1 gives the code of Alt+1, both from the physical key. Ctrl and Alt together, as AltGr
// may arrive, type the character: @ on KeyQ gives @.
TEST(WebKeys, PressesGiveTheWindowsCodesAndTheBrowserKeepsItsShortcuts) {
    // Characters beyond ASCII are written as UTF-8 bytes: C3 A9 is e acute, expected as code 130,
    // whereas E2 82 AC, the euro sign, has no code and queues nothing. On the keypad, key reveals
    // the state of NumLock: Numpad7 gives the character 7 when key is 7, and the Home code when
    // key is Home.
    const std::vector<Case> table = {
        // The program's own keys: their default action (scrolling, focus, back) is prevented.
        {"Esc", press("Escape", "Escape"), {ch(character::esc)}, Browser::prevented},
        {"Enter", press("Enter", "Enter"), {ch(character::enter)}, Browser::prevented},
        {"keypad Enter", press("Enter", "NumpadEnter"), {ch(character::enter)}, Browser::prevented},
        {"Ctrl+Enter is Ctrl+J", press("Enter", "Enter", ctrl), {ch(character::ctrlJ)}, Browser::prevented},
        {"Tab", press("Tab", "Tab"), {ch(character::tab)}, Browser::prevented},
        {"Shift+Tab", press("Tab", "Tab", shift), {ext(code::shiftTab)}, Browser::prevented},
        {"Space", press(" ", "Space"), {ch(character::space)}, Browser::prevented},
        {"Ctrl+Space is Space", press(" ", "Space", ctrl), {ch(character::space)}, Browser::prevented},
        {"Backspace", press("Backspace", "Backspace"), {ch(character::backspace)}, Browser::prevented},
        {"Ctrl+Backspace", press("Backspace", "Backspace", ctrl), {ch(character::ctrlBackspace)}, Browser::prevented},
        {"a digit", press("3", "Digit3"), {ch('3')}, Browser::prevented},
        {"Shift+letter", press("A", "KeyA", shift), {ch('A')}, Browser::prevented},
        {"the layout decides the character", press("q", "KeyA"), {ch('q')}, Browser::prevented},
        {"auto-repeat adds a press", press("z", "KeyZ", repeat), {ch('z')}, Browser::prevented},

        // Beyond ASCII: code page 437 codes through the font's table.
        {"e acute", press("\xC3\xA9", "Digit2"), {ch(130)}, Browser::prevented},
        {"sharp s", press("\xC3\x9F", "Minus"), {ch(225)}, Browser::prevented},
        {"AltGr as Ctrl+Alt types its character", press("@", "KeyQ", ctrl | alt), {ch('@')}, Browser::prevented},
        {"a character without a code", press("\xE2\x82\xAC", "KeyE"), {}, Browser::keeps},
        {"a glyph whose code is a control code", press("\xE2\x99\xA5", "KeyH"), {}, Browser::keeps},
        {"a dead key", press("Dead", "BracketLeft"), {}, Browser::keeps},
        {"an unnamed key", press("Unidentified", ""), {}, Browser::keeps},

        // Cursor keys, with Ctrl and Alt, and the keypad with and without NumLock.
        {"Up", press("ArrowUp", "ArrowUp"), {ext(code::up)}, Browser::prevented},
        {"Home", press("Home", "Home"), {ext(code::home)}, Browser::prevented},
        {"Delete", press("Delete", "Delete"), {ext(code::deleteKey)}, Browser::prevented},
        {"Shift+End is End", press("End", "End", shift), {ext(code::end)}, Browser::prevented},
        {"Ctrl+Left", press("ArrowLeft", "ArrowLeft", ctrl), {ext(code::ctrlLeft)}, Browser::prevented},
        {"Ctrl+End", press("End", "End", ctrl), {ext(code::ctrlEnd)}, Browser::prevented},
        {"Alt+Home stays the browser's", press("Home", "Home", alt), {ext(code::altHome)}, Browser::keeps},
        {"keypad 7 with NumLock", press("7", "Numpad7"), {ch('7')}, Browser::prevented},
        {"keypad 7 without NumLock is Home", press("Home", "Numpad7"), {ext(code::home)}, Browser::prevented},
        {"keypad 5 without NumLock", press("Clear", "Numpad5"), {ext(code::keypadCentre)}, Browser::prevented},
        {"keypad decimal comma", press(",", "NumpadDecimal"), {ch(',')}, Browser::prevented},
        {"Ctrl+keypad 4 with NumLock", press("4", "Numpad4", ctrl), {}, Browser::keeps},
        {"Alt+keypad Home", press("Home", "Numpad7", alt), {}, Browser::keeps},
        {"keypad minus", press("-", "NumpadSubtract"), {ch('-')}, Browser::prevented},
        {"Ctrl+keypad minus", press("-", "NumpadSubtract", ctrl), {}, Browser::keeps},

        // Ctrl with a character key: the control codes, where the browser has no use for them.
        {"Ctrl+C", press("c", "KeyC", ctrl), {ch(character::ctrlC)}, Browser::prevented},
        {"Ctrl+T", press("t", "KeyT", ctrl), {ch(character::ctrlT)}, Browser::prevented},
        {"Ctrl+letter on a non-Latin layout",
         press("\xD1\x81", "KeyC", ctrl),
         {ch(character::ctrlC)},
         Browser::prevented},
        {"Ctrl+[", press("[", "BracketLeft", ctrl), {ch(character::esc)}, Browser::prevented},
        {"Ctrl+]", press("]", "BracketRight", ctrl), {ch(character::ctrlRightBracket)}, Browser::prevented},
        {"Ctrl+Shift+I stays the browser's", press("I", "KeyI", ctrl | shift), {ch(character::tab)}, Browser::keeps},
        {"Ctrl+2 is the null character", press("2", "Digit2", ctrl), {ext(code::ctrlTwo)}, Browser::keeps},
        {"Ctrl+Shift+6 is Ctrl+^", press("^", "Digit6", ctrl | shift), {ch(character::ctrlCaret)}, Browser::keeps},
        {"Ctrl+minus stays the zoom", press("-", "Minus", ctrl), {ch(character::ctrlUnderscore)}, Browser::keeps},
        {"Ctrl+1 gives nothing", press("1", "Digit1", ctrl), {}, Browser::keeps},

        // Alt with a character key: extended codes; the browser keeps its menus.
        {"Alt+Q", press("q", "KeyQ", alt), {ext(code::altQ)}, Browser::keeps},
        {"Alt+M", press("m", "KeyM", alt), {ext(code::altM)}, Browser::keeps},
        {"Alt+1 where digits need Shift", press("&", "Digit1", alt), {ext(code::altOne)}, Browser::keeps},
        {"Alt+=", press("=", "Equal", alt), {ext(code::altEquals)}, Browser::keeps},
        {"Alt+Esc", press("Escape", "Escape", alt), {ext(code::altEsc)}, Browser::keeps},
        {"Alt+comma has no code", press(",", "Comma", alt), {}, Browser::keeps},

        // Function keys: their codes, and the browser keeps reload, full screen and its tools.
        {"F1", press("F1", "F1"), {ext(code::f1)}, Browser::keeps},
        {"F10", press("F10", "F10"), {ext(code::f10)}, Browser::keeps},
        {"F12", press("F12", "F12"), {ext(code::f12)}, Browser::keeps},
        {"Shift+F2", press("F2", "F2", shift), {ext(code::shiftF1 + 1)}, Browser::keeps},
        {"Ctrl+F11", press("F11", "F11", ctrl), {ext(code::ctrlF11)}, Browser::keeps},
        {"Alt+F12", press("F12", "F12", alt), {ext(code::altF12)}, Browser::keeps},

        // The break key, and keys that give nothing.
        {"Pause", press("Pause", "Pause"), {breakKey}, Browser::prevented},
        {"Ctrl+Pause, named Cancel", press("Cancel", "Pause", ctrl), {breakKey}, Browser::prevented},
        {"Ctrl+Scroll Lock", press("ScrollLock", "ScrollLock", ctrl), {breakKey}, Browser::prevented},
        {"Scroll Lock alone", press("ScrollLock", "ScrollLock"), {}, Browser::keeps},
        {"Ctrl+Print Screen", press("PrintScreen", "PrintScreen", ctrl), {ext(code::ctrlPrintScreen)}, Browser::keeps},
        {"Print Screen alone", press("PrintScreen", "PrintScreen"), {}, Browser::keeps},
        {"Shift alone", press("Shift", "ShiftLeft", shift), {}, Browser::keeps},
        {"AltGraph alone", press("AltGraph", "AltRight"), {}, Browser::keeps},
        {"Meta+letter belongs to the system", press("l", "KeyL", meta), {}, Browser::keeps},
    };
    for (const Case& c : table) {
        // A new queue for each row keeps the presses of one case out of the next.
        whirl::KeyboardQueue queue;
        const whirl::BrowserKeyOutcome outcome = whirl::translateBrowserKey(c.key, queue);
        // Draining the queue to the end catches surplus presses and a wrong order as well as
        // missing ones.
        std::vector<KeyPress> got;
        while (!queue.empty()) got.push_back(queue.pop());
        // The comparison is made on the descriptions of both lists, and the row's name goes into
        // the message because one loop runs all rows.
        EXPECT_EQ(describe(got), describe(c.expected)) << c.name;
        EXPECT_EQ(outcome.preventDefault, c.action == Browser::prevented) << c.name;
        // No row may set off the two commands that have tests of their own below: the table holds
        // Shift+F2, plain Enter and Ctrl+Enter, but neither F2 alone nor Alt+Enter.
        EXPECT_FALSE(outcome.toggleFullScreen) << c.name;
        EXPECT_FALSE(outcome.takePicture) << c.name;
    }
}

// Alt+Enter is a command and not a key press for the program, so it is reported in the outcome and
// the queue stays empty.
TEST(WebKeys, AltEnterTogglesFullScreenOncePerPressAndQueuesNothing) {
    // Both presses share this queue, so the single check at the end covers the two.
    whirl::KeyboardQueue queue;
    const whirl::BrowserKeyOutcome first = whirl::translateBrowserKey(press("Enter", "Enter", alt), queue);
    EXPECT_TRUE(first.toggleFullScreen);
    EXPECT_TRUE(first.preventDefault);
    // The same press with the repeat bit, as sent while the keys stay down; toggling on it would
    // flip the screen back and forth.
    const whirl::BrowserKeyOutcome held = whirl::translateBrowserKey(press("Enter", "Enter", alt | repeat), queue);
    EXPECT_FALSE(held.toggleFullScreen);
    EXPECT_TRUE(queue.empty());
}

// F2 counts as the picture key only without modifiers: with Shift, the table above expects an
// ordinary extended code and no picture.
TEST(WebKeys, F2AloneTakesAPictureOncePerPressAndQueuesNothing) {
    whirl::KeyboardQueue queue;
    const whirl::BrowserKeyOutcome first = whirl::translateBrowserKey(press("F2", "F2"), queue);
    EXPECT_TRUE(first.takePicture);
    // Unlike the function keys in the table, which the browser keeps.
    EXPECT_TRUE(first.preventDefault);
    const whirl::BrowserKeyOutcome held = whirl::translateBrowserKey(press("F2", "F2", repeat), queue);
    EXPECT_FALSE(held.takePicture);
    // A held F2 takes no further picture, yet the browser's own action stays suppressed for the
    // repeats too.
    EXPECT_TRUE(held.preventDefault);
    EXPECT_TRUE(queue.empty());
}

}  // namespace
