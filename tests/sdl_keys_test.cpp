// The translation of the window's key and text events into key presses, fed with synthetic
// events: no window is needed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "key_press_text.h"
#include "platform/sdl/sdl_keys.h"

namespace {

using whirl::KeyPress;
using whirl::testing_support::describe;
namespace character = whirl::characterCode;
namespace code = whirl::extendedCode;

// One synthetic event: a key press (with its modifiers), a typed text, or a key release.
struct Event {
    // Decides which of the fields below count: sdlEventOf reads only text for a text event, and
    // only the key fields for a press or release. It has no default, so the helpers below name it
    // first in their braces.
    enum class Kind { keyDown, keyUp, text } kind;
    // The key as the layout names it, which may disagree with scancode. Rows use that on purpose:
    // 'q' at SDL_SCANCODE_A is a layout with moved letters, and SDLK_LEFT at SDL_SCANCODE_KP_4 is
    // a keypad key reported as its twin.
    SDL_Keycode sym = SDLK_UNKNOWN;
    // The position on the keyboard, whatever the layout prints there. The rows with sym 0x0441 at
    // SDL_SCANCODE_C and '&' at SDL_SCANCODE_1 expect Ctrl+C and Alt+1, which the sym alone would
    // not give.
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    // The modifiers held during this one event. Nothing carries over from an earlier event, so a
    // Shift press before a letter does not shift it in the synthetic data: the letter must carry
    // the shift bit as well.
    std::uint16_t mod = KMOD_NONE;
    bool repeat = false;
    // UTF-8, ended by a zero byte and not owned: the pointer must outlive the event, which string
    // literals do. It must not be null, since sdlEventOf hands it to strncpy even when it is the
    // default.
    const char* text = "";
};

// The braces fill Event by position, so a field added or moved there must be followed in all four
// helpers. A press that types something needs a text() event after it, as SDL sends the two
// separately.
Event down(SDL_Keycode sym, SDL_Scancode scancode, std::uint16_t mod = KMOD_NONE) {
    return {Event::Kind::keyDown, sym, scancode, mod, false, ""};
}
// Same as down but with the repeat flag set, which lets a row tell a held key from two separate
// presses: a repeated Esc is expected twice, while a repeated Alt+Enter still toggles only once.
Event repeated(SDL_Keycode sym, SDL_Scancode scancode, std::uint16_t mod = KMOD_NONE) {
    return {Event::Kind::keyDown, sym, scancode, mod, true, ""};
}
// Releases stand between a key and its text in some rows, to check that they neither queue a press
// nor disturb one whose text is still to come.
Event up(SDL_Keycode sym, SDL_Scancode scancode) { return {Event::Kind::keyUp, sym, scancode, KMOD_NONE, false, ""}; }
// The key fields are placeholders that sdlEventOf does not read for this kind. One text may hold
// several characters: "42" is expected to give two presses.
Event text(const char* utf8) { return {Event::Kind::text, SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, false, utf8}; }

// A letter key on a US layout, unmodified, as SDL reports it: the key, then its text.
Event letter(char c, std::uint16_t mod = KMOD_NONE) {
    // Works for 'a' to 'z' only, because SDL numbers the letter scancodes in alphabetical order:
    // 'c' is 2 past 'a', so SDL_SCANCODE_A + 2 is SDL_SCANCODE_C. An upper-case letter would give
    // a negative offset. With Shift the sym stays lower case too, and the capital appears only in
    // the text event.
    return down(c, static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a')), mod);
}

// Builds the SDL form of an event, filling in just what differs between rows. Other members, such
// as the window or the timestamp, are not set, so a translation that came to depend on them would
// need them added here.
SDL_Event sdlEventOf(const Event& e) {
    SDL_Event event{};
    if (e.kind == Event::Kind::text) {
        event.type = SDL_TEXTINPUT;
        // Copies at most one byte less than the array holds and fills the rest of that span with
        // zeros, so a shorter text ends properly. The longest text in the table, the four German
        // letters, takes 8 bytes.
        std::strncpy(event.text.text, e.text, sizeof event.text.text - 1);
        // The return has to come before the key fields: SDL_Event is a union, and writing
        // event.key would overwrite the text just copied.
        return event;
    }
    // Only presses and releases get this far. The type and the state below are derived from the
    // same kind so that they cannot contradict each other.
    event.type = e.kind == Event::Kind::keyDown ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = e.kind == Event::Kind::keyDown ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = e.repeat ? 1 : 0;
    event.key.keysym.sym = e.sym;
    event.key.keysym.scancode = e.scancode;
    event.key.keysym.mod = e.mod;
    return event;
}

// Takes an int so that plain characters, named codes and numbers all fit without a cast in the
// rows. The code must lie in 0 to 255, as the cast would silently wrap a larger one: 300 would
// become 44. Above 127 the numbers are code page 437, so the text C3 AA, an e with circumflex, is
// expected as ch(136).
constexpr KeyPress ch(int code) { return KeyPress::character(static_cast<std::uint8_t>(code)); }
// Rows often pass a base code plus an offset. From altOne, the digits 1 to 9 have offsets 0 to 8,
// then 0 has 9 and minus has 10, so Alt+9 is ext(code::altOne + 8).
constexpr KeyPress ext(int code) { return KeyPress::extended(static_cast<std::uint8_t>(code)); }
// Pause, Ctrl+Pause and Ctrl+Scroll Lock all expect this one value, which has no code of its own
// to choose.
constexpr KeyPress breakKey = KeyPress::breakKey();

// One row of the table: its events are fed as a single pump into a new translator and queue, and
// everything that comes out is compared with what the row expects.
struct Case {
    const char* name;
    std::vector<Event> events;
    // The complete result in queue order, not a selection. An empty list is therefore a check in
    // itself: Alt+comma followed by its text must queue nothing at all.
    std::vector<KeyPress> expected;
    // Rows that leave this out still check that full screen was not toggled. The three Alt+Enter
    // rows set it to 1 and expect an empty queue beside it.
    int fullScreenToggles = 0;
};

// The two Alt keys are kept apart because the rows expect different things of them: with left Alt
// a text that follows is dropped, while with right Alt the text can decide the result, as when Q
// types @. The values are bit flags, so a row combines them with |.
constexpr std::uint16_t shift = KMOD_LSHIFT, ctrl = KMOD_LCTRL, alt = KMOD_LALT, altGr = KMOD_RALT, numLock = KMOD_NUM;

// The table is built at the first call and lasts until the program ends, so the reference stays
// valid for the loop that walks it.
const std::vector<Case>& cases() {
    // Rows are independent and may stand in any order, but the events within a row may not be
    // reordered. Offsets in the Alt rows follow the keyboard, not the alphabet: W is altQ + 1, and
    // X is altZ + 1. Function keys count up from the first, so F5 with Alt is altF1 + 4. The
    // literal "\xFF" "a" is split because a hexadecimal escape would otherwise take the a as
    // another digit.
    static const std::vector<Case> table = {
        // Character keys, each given as SDL delivers it.
        {"Esc", {down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)}, {ch(character::esc)}},
        {"Enter", {down(SDLK_RETURN, SDL_SCANCODE_RETURN)}, {ch(character::enter)}},
        {"keypad Enter", {down(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER)}, {ch(character::enter)}},
        {"Ctrl+Enter is Ctrl+J", {down(SDLK_RETURN, SDL_SCANCODE_RETURN, ctrl)}, {ch(character::ctrlJ)}},
        {"Tab", {down(SDLK_TAB, SDL_SCANCODE_TAB)}, {ch(character::tab)}},
        {"Space, key then text", {down(SDLK_SPACE, SDL_SCANCODE_SPACE), text(" ")}, {ch(character::space)}},
        {"Backspace", {down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)}, {ch(character::backspace)}},
        {"Ctrl+Backspace", {down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, ctrl)}, {ch(character::ctrlBackspace)}},
        {"letter, key then text", {letter('a'), text("a")}, {ch('a')}},
        {"Shift+letter", {down(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, shift), letter('a', shift), text("A")}, {ch('A')}},
        {"digits typed",
         {down('1', SDL_SCANCODE_1), text("1"), down('2', SDL_SCANCODE_2), text("2")},
         {ch('1'), ch('2')}},
        {"key up changes nothing", {letter('x'), up('x', SDL_SCANCODE_X), text("x")}, {ch('x')}},
        {"the layout decides the character", {down('q', SDL_SCANCODE_A), text("q")}, {ch('q')}},
        {"a key whose text never comes", {down(SDLK_UNKNOWN, SDL_SCANCODE_INTERNATIONAL1)}, {}},
        {"text without a key (input method)", {text("42")}, {ch('4'), ch('2')}},
        {"dead key, then the composed text",
         {down(SDLK_UNKNOWN, SDL_SCANCODE_LEFTBRACKET), letter('e'), text("\xC3\xAA")},
         {ch(136)}},
        {"auto-repeat adds presses",
         {letter('z'), text("z"), repeated('z', SDL_SCANCODE_Z), text("z")},
         {ch('z'), ch('z')}},
        {"repeated Esc",
         {down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), repeated(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)},
         {ch(character::esc), ch(character::esc)}},

        // Beyond ASCII: code page 437 codes through the font's table.
        {"e acute", {down(SDLK_UNKNOWN, SDL_SCANCODE_2), text("\xC3\xA9")}, {ch(130)}},
        {"German letters", {text("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F")}, {ch(132), ch(148), ch(129), ch(225)}},
        {"pound sign and half block", {text("\xC2\xA3\xE2\x96\x84")}, {ch(156), ch(220)}},
        {"a character without a code", {text("\xE2\x82\xAC"), text("\xF0\x9F\x98\x80")}, {}},
        {"a glyph whose code is a control code", {text("\xE2\x86\x90"), text("\xE2\x99\xA5")}, {}},
        {"lead bytes 0xF8 to 0xFF begin no character", {text("\xF8\x80\x81\x81"), text("\xFF\x80\x81\x81")}, {}},
        {"DEL typed gives nothing", {text("\x7F")}, {}},
        {"broken UTF-8 is skipped",
         {text("\xC3"), text("\xFF"
                             "a")},
         {ch('a')}},

        // Ctrl with a character key: the control codes; the text that may follow is dropped.
        {"Ctrl+A", {down(SDLK_LCTRL, SDL_SCANCODE_LCTRL, ctrl), letter('a', ctrl)}, {ch(character::ctrlA)}},
        {"Ctrl+C with a text event", {letter('c', ctrl), text("c")}, {ch(character::ctrlC)}},
        {"Ctrl+Z", {letter('z', ctrl)}, {ch(character::ctrlZ)}},
        {"Ctrl+Shift+M", {letter('m', ctrl | shift)}, {ch(character::enter)}},
        {"Ctrl+[", {down('[', SDL_SCANCODE_LEFTBRACKET, ctrl)}, {ch(character::esc)}},
        {"Ctrl+\\", {down('\\', SDL_SCANCODE_BACKSLASH, ctrl)}, {ch(character::ctrlBackslash)}},
        {"Ctrl+]", {down(']', SDL_SCANCODE_RIGHTBRACKET, ctrl)}, {ch(character::ctrlRightBracket)}},
        {"Ctrl+6 stands for Ctrl+^", {down('6', SDL_SCANCODE_6, ctrl), text("6")}, {ch(character::ctrlCaret)}},
        {"Ctrl+^ where ^ has its own key", {down('^', SDL_SCANCODE_GRAVE, ctrl)}, {ch(character::ctrlCaret)}},
        {"Ctrl+minus stands for Ctrl+_", {down('-', SDL_SCANCODE_MINUS, ctrl)}, {ch(character::ctrlUnderscore)}},
        {"Ctrl+2 is the null character", {down('2', SDL_SCANCODE_2, ctrl), text("2")}, {ext(code::ctrlTwo)}},
        {"Ctrl+1 gives nothing, nor its text", {down('1', SDL_SCANCODE_1, ctrl), text("1")}, {}},
        {"Ctrl+letter on a non-Latin layout", {down(0x0441, SDL_SCANCODE_C, ctrl)}, {ch(character::ctrlC)}},
        {"Ctrl+Space is Space", {down(SDLK_SPACE, SDL_SCANCODE_SPACE, ctrl)}, {ch(character::space)}},

        // Alt with a character key: extended codes; the text that X11 may send is dropped.
        {"Alt+Q", {down(SDLK_LALT, SDL_SCANCODE_LALT, alt), letter('q', alt), text("q")}, {ext(code::altQ)}},
        {"Alt+P", {letter('p', alt)}, {ext(code::altP)}},
        {"Alt+A", {letter('a', alt)}, {ext(code::altA)}},
        {"Alt+L", {letter('l', alt)}, {ext(code::altL)}},
        {"Alt+Z", {letter('z', alt)}, {ext(code::altZ)}},
        {"Alt+M", {letter('m', alt)}, {ext(code::altM)}},
        {"Alt+Shift+X", {letter('x', alt | shift), text("X")}, {ext(code::altZ + 1)}},
        {"Alt+1", {down('1', SDL_SCANCODE_1, alt)}, {ext(code::altOne)}},
        {"Alt+9", {down('9', SDL_SCANCODE_9, alt)}, {ext(code::altOne + 8)}},
        {"Alt+0", {down('0', SDL_SCANCODE_0, alt)}, {ext(code::altOne + 9)}},
        {"Alt+minus", {down('-', SDL_SCANCODE_MINUS, alt)}, {ext(code::altOne + 10)}},
        {"Alt+equals", {down('=', SDL_SCANCODE_EQUALS, alt)}, {ext(code::altEquals)}},
        {"Alt+1 where 1 needs Shift", {down('&', SDL_SCANCODE_1, alt), text("&")}, {ext(code::altOne)}},
        {"Alt+comma gives nothing", {down(',', SDL_SCANCODE_COMMA, alt), text(",")}, {}},
        {"Alt+Backspace gives no kept code",
         {down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, alt)},
         {ext(code::altBackspace)}},
        {"Alt+Esc gives no kept code", {down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, alt)}, {ext(code::altEsc)}},

        // Right Alt: Alt on a US layout, AltGr elsewhere.
        {"right Alt with its own letter as text is Alt", {letter('q', altGr), text("q")}, {ext(code::altQ)}},
        {"right Alt without text is Alt", {letter('w', altGr)}, {ext(code::altQ + 1)}},
        {"right Alt, then another key", {letter('w', altGr), letter('e')}, {ext(code::altQ + 1)}},
        {"right Alt, then a key and its text",
         {letter('w', altGr), letter('e'), text("e")},
         {ext(code::altQ + 1), ch('e')}},
        {"AltGr+Q typing @", {letter('q', altGr), text("@")}, {ch('@')}},
        {"AltGr+E typing the euro sign (no code)", {letter('e', altGr), text("\xE2\x82\xAC")}, {}},
        {"AltGr+2 typing a superscript two", {down('2', SDL_SCANCODE_2, altGr), text("\xC2\xB2")}, {ch(253)}},
        {"AltGr on a key without an Alt code", {down('+', SDL_SCANCODE_RIGHTBRACKET, altGr), text("~")}, {ch('~')}},
        {"Ctrl+Alt waits for its text", {letter('q', ctrl | alt), text("@")}, {ch('@')}},

        // Extended keys.
        {"Up", {down(SDLK_UP, SDL_SCANCODE_UP)}, {ext(code::up)}},
        {"Down", {down(SDLK_DOWN, SDL_SCANCODE_DOWN)}, {ext(code::down)}},
        {"Left", {down(SDLK_LEFT, SDL_SCANCODE_LEFT)}, {ext(code::left)}},
        {"Right", {down(SDLK_RIGHT, SDL_SCANCODE_RIGHT)}, {ext(code::right)}},
        {"Home", {down(SDLK_HOME, SDL_SCANCODE_HOME)}, {ext(code::home)}},
        {"End", {down(SDLK_END, SDL_SCANCODE_END)}, {ext(code::end)}},
        {"Page Up", {down(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP)}, {ext(code::pageUp)}},
        {"Page Down", {down(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN)}, {ext(code::pageDown)}},
        {"Insert", {down(SDLK_INSERT, SDL_SCANCODE_INSERT)}, {ext(code::insert)}},
        {"Delete", {down(SDLK_DELETE, SDL_SCANCODE_DELETE)}, {ext(code::deleteKey)}},
        {"Shift+Up is Up", {down(SDLK_UP, SDL_SCANCODE_UP, shift)}, {ext(code::up)}},
        {"Ctrl+Left", {down(SDLK_LEFT, SDL_SCANCODE_LEFT, ctrl)}, {ext(code::ctrlLeft)}},
        {"Ctrl+Right", {down(SDLK_RIGHT, SDL_SCANCODE_RIGHT, ctrl)}, {ext(code::ctrlRight)}},
        {"Ctrl+End", {down(SDLK_END, SDL_SCANCODE_END, ctrl)}, {ext(code::ctrlEnd)}},
        {"Ctrl+Page Down", {down(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, ctrl)}, {ext(code::ctrlPageDown)}},
        {"Ctrl+Home", {down(SDLK_HOME, SDL_SCANCODE_HOME, ctrl)}, {ext(code::ctrlHome)}},
        {"Ctrl+Page Up", {down(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, ctrl)}, {ext(code::ctrlPageUp)}},
        {"Ctrl+Up gives no kept code", {down(SDLK_UP, SDL_SCANCODE_UP, ctrl)}, {ext(code::ctrlUp)}},
        {"Ctrl+Print Screen", {down(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, ctrl)}, {ext(code::ctrlPrintScreen)}},
        {"Print Screen alone gives nothing", {down(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN)}, {}},
        {"Shift+Tab", {down(SDLK_TAB, SDL_SCANCODE_TAB, shift)}, {ext(code::shiftTab)}},
        {"F1", {down(SDLK_F1, SDL_SCANCODE_F1)}, {ext(code::f1)}},
        {"F10", {down(SDLK_F10, SDL_SCANCODE_F10)}, {ext(code::f10)}},
        {"F11", {down(SDLK_F11, SDL_SCANCODE_F11)}, {ext(code::f11)}},
        {"F12", {down(SDLK_F12, SDL_SCANCODE_F12)}, {ext(code::f12)}},
        {"Shift+F1", {down(SDLK_F1, SDL_SCANCODE_F1, shift)}, {ext(code::shiftF1)}},
        {"Shift+F10", {down(SDLK_F10, SDL_SCANCODE_F10, shift)}, {ext(code::shiftF1 + 9)}},
        {"Ctrl+F1", {down(SDLK_F1, SDL_SCANCODE_F1, ctrl)}, {ext(code::ctrlF1)}},
        {"Ctrl+F10", {down(SDLK_F10, SDL_SCANCODE_F10, ctrl)}, {ext(code::ctrlF1 + 9)}},
        {"Alt+F1", {down(SDLK_F1, SDL_SCANCODE_F1, alt)}, {ext(code::altF1)}},
        {"Alt+F10", {down(SDLK_F10, SDL_SCANCODE_F10, alt)}, {ext(code::altF10)}},
        {"Shift+F11, Shift+F12",
         {down(SDLK_F11, SDL_SCANCODE_F11, shift), down(SDLK_F12, SDL_SCANCODE_F12, shift)},
         {ext(code::shiftF11), ext(code::shiftF12)}},
        {"Ctrl+F11, Ctrl+F12",
         {down(SDLK_F11, SDL_SCANCODE_F11, ctrl), down(SDLK_F12, SDL_SCANCODE_F12, ctrl)},
         {ext(code::ctrlF11), ext(code::ctrlF12)}},
        {"Alt+F11, Alt+F12",
         {down(SDLK_F11, SDL_SCANCODE_F11, alt), down(SDLK_F12, SDL_SCANCODE_F12, alt)},
         {ext(code::altF11), ext(code::altF12)}},
        {"Alt counts before Ctrl and Shift",
         {down(SDLK_F5, SDL_SCANCODE_F5, alt | ctrl | shift)},
         {ext(code::altF1 + 4)}},

        // The keypad.
        {"keypad 8 without NumLock is Up", {down(SDLK_KP_8, SDL_SCANCODE_KP_8)}, {ext(code::up)}},
        {"keypad 7, 9, 1, 3 without NumLock",
         {down(SDLK_KP_7, SDL_SCANCODE_KP_7), down(SDLK_KP_9, SDL_SCANCODE_KP_9), down(SDLK_KP_1, SDL_SCANCODE_KP_1),
          down(SDLK_KP_3, SDL_SCANCODE_KP_3)},
         {ext(code::home), ext(code::pageUp), ext(code::end), ext(code::pageDown)}},
        {"keypad 0 and period without NumLock",
         {down(SDLK_KP_0, SDL_SCANCODE_KP_0), down(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD)},
         {ext(code::insert), ext(code::deleteKey)}},
        {"keypad 5 without NumLock gives no kept code",
         {down(SDLK_KP_5, SDL_SCANCODE_KP_5)},
         {ext(code::keypadCentre)}},
        {"Ctrl+keypad 4 is Ctrl+Left", {down(SDLK_KP_4, SDL_SCANCODE_KP_4, ctrl)}, {ext(code::ctrlLeft)}},
        {"keypad reported as the key it duplicates", {down(SDLK_LEFT, SDL_SCANCODE_KP_4)}, {ext(code::left)}},
        {"keypad digits with NumLock",
         {down(SDLK_KP_4, SDL_SCANCODE_KP_4, numLock), text("4"), down(SDLK_KP_2, SDL_SCANCODE_KP_2, numLock)},
         {ch('4'), ch('2')}},
        {"Shift+keypad 6 with NumLock is Right",
         {down(SDLK_KP_6, SDL_SCANCODE_KP_6, numLock | shift)},
         {ext(code::right)}},
        {"keypad period with NumLock types the layout's separator",
         {down(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, numLock), text(",")},
         {ch(',')}},
        {"keypad operators",
         {down(SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE), text("/"), down(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS)},
         {ch('/'), ch('+')}},

        // The break key, Alt+Enter and the keys that queue nothing.
        {"Pause", {down(SDLK_PAUSE, SDL_SCANCODE_PAUSE)}, {breakKey}},
        {"Ctrl+Pause",
         {down(SDLK_LCTRL, SDL_SCANCODE_LCTRL, ctrl), down(SDLK_PAUSE, SDL_SCANCODE_PAUSE, ctrl)},
         {breakKey}},
        {"Ctrl+Scroll Lock", {down(SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, ctrl)}, {breakKey}},
        {"Alt+Enter toggles full screen", {down(SDLK_RETURN, SDL_SCANCODE_RETURN, alt), text("\r")}, {}, 1},
        {"Alt+keypad Enter toggles full screen", {down(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, alt)}, {}, 1},
        {"a held Alt+Enter toggles once",
         {down(SDLK_RETURN, SDL_SCANCODE_RETURN, alt), repeated(SDLK_RETURN, SDL_SCANCODE_RETURN, alt)},
         {},
         1},
        {"modifiers and lock keys alone",
         {down(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT), down(SDLK_RCTRL, SDL_SCANCODE_RCTRL),
          down(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK), down(SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR),
          down(SDLK_LGUI, SDL_SCANCODE_LGUI)},
         {}},

        // Sequences: every press exactly once, in order.
        {"Esc, Enter, Space, Tab in a row",
         {down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), down(SDLK_RETURN, SDL_SCANCODE_RETURN),
          down(SDLK_SPACE, SDL_SCANCODE_SPACE), text(" "), down(SDLK_TAB, SDL_SCANCODE_TAB)},
         {ch(character::esc), ch(character::enter), ch(character::space), ch(character::tab)}},
        {"typing 150 and Enter",
         {down('1', SDL_SCANCODE_1), text("1"), up('1', SDL_SCANCODE_1), down('5', SDL_SCANCODE_5), text("5"),
          down('0', SDL_SCANCODE_0), up('5', SDL_SCANCODE_5), text("0"), down(SDLK_RETURN, SDL_SCANCODE_RETURN)},
         {ch('1'), ch('5'), ch('0'), ch(character::enter)}},
        {"a text after a modifier press is typed",
         {letter('k'), down(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, shift), text("k")},
         {ch('k')}},
        {"Up then Esc",
         {down(SDLK_UP, SDL_SCANCODE_UP), down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)},
         {ext(code::up), ch(character::esc)}},
        {"Ctrl+C then a letter",
         {letter('c', ctrl), text("c"), letter('d'), text("d")},
         {ch(character::ctrlC), ch('d')}},
    };
    return table;
}

// Runs every row in one test. The checks are EXPECT, not ASSERT, so a failing row is reported and
// the rows after it still run.
TEST(SdlKeyTranslation, EveryPressGivesItsEntryExactlyOnce) {
    for (const Case& c : cases()) {
        // New for each row, as the translator can hold a press back between events; shared, it
        // could let one row's leftover appear in the next.
        whirl::KeyTranslator translator;
        whirl::KeyboardQueue queue;
        int toggles = 0;
        for (const Event& e : c.events) {
            SDL_Event event = sdlEventOf(e);
            // A call can have two results: presses go into the queue, and the effect is returned.
            // Only the full-screen effect is counted here, so a held Alt+Enter makes two calls but
            // must leave the count at 1.
            if (whirl::translateEvent(translator, event, queue) == whirl::KeyEffect::toggleFullScreen) ++toggles;
        }
        // Must come after the last event and before the queue is emptied. A row such as right
        // Alt+W without text ends while its press is still undecided, and would come out empty
        // without this call.
        whirl::finishEvents(translator, queue);
        // Collects the presses oldest first, so a wrong order fails just as a missing or doubled
        // press does.
        std::vector<KeyPress> got;
        while (!queue.empty()) got.push_back(queue.pop());
        // Both lists go through describe, so a mismatch shows in the same form on each side, and
        // the row's name tells which entry failed.
        EXPECT_EQ(describe(got), describe(c.expected)) << c.name;
        // Checked apart from the queue, because a toggle leaves no press there: without this, an
        // Alt+Enter that did nothing would pass.
        EXPECT_EQ(toggles, c.fullScreenToggles) << c.name;
    }
}

// Events translated in separate pumps: a held right-Alt press is queued by the end of its pump.
TEST(SdlKeyTranslation, HeldPressIsQueuedWhenThePumpEnds) {
    // Here one translator and one queue serve two pumps, unlike the table's rows, since the point
    // is what remains in the translator after the first finishEvents.
    whirl::KeyTranslator translator;
    whirl::KeyboardQueue queue;
    SDL_Event press = sdlEventOf(letter('e', altGr));
    whirl::translateEvent(translator, press, queue);
    // Nothing may be queued yet: the press could still turn out to be AltGr with a text of its
    // own, and a press already in the queue could be read before that text came.
    EXPECT_TRUE(queue.empty());
    // With no text by the end of the pump, the press is settled as Alt+E.
    whirl::finishEvents(translator, queue);
    // An ASSERT, so that the test stops here and does not pop from an empty queue.
    ASSERT_EQ(queue.size(), 1u);
    // E is the third key of the row that starts at Q, hence altQ + 2. The pop also empties the
    // queue for the last check.
    EXPECT_EQ(queue.pop(), ext(code::altQ + 2));
    // The same letter as the key, as a right Alt that acts as Alt may send it, but one pump too
    // late to have held the press back.
    SDL_Event lateText = sdlEventOf(text("e"));
    whirl::translateEvent(translator, lateText, queue);
    // Ends the second pump before looking, so that an empty queue means the text was dropped and
    // not merely held.
    whirl::finishEvents(translator, queue);
    EXPECT_TRUE(queue.empty()) << "a text arriving after the released press is its own";
}

}  // namespace
