// The translation of the window's key and text events into key presses, fed with synthetic
// events: no window is needed.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sdl_keys.h"

namespace {

using whirl::KeyPress;

// One synthetic event: a key press (with its modifiers), a typed text, or a key release.
struct Event {
    enum class Kind { keyDown, keyUp, text } kind;
    SDL_Keycode sym = SDLK_UNKNOWN;
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    std::uint16_t mod = KMOD_NONE;
    bool repeat = false;
    const char* text = "";
};

Event down(SDL_Keycode sym, SDL_Scancode scancode, std::uint16_t mod = KMOD_NONE) {
    return {Event::Kind::keyDown, sym, scancode, mod, false, ""};
}
Event repeated(SDL_Keycode sym, SDL_Scancode scancode, std::uint16_t mod = KMOD_NONE) {
    return {Event::Kind::keyDown, sym, scancode, mod, true, ""};
}
Event up(SDL_Keycode sym, SDL_Scancode scancode) { return {Event::Kind::keyUp, sym, scancode, KMOD_NONE, false, ""}; }
Event text(const char* utf8) { return {Event::Kind::text, SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, false, utf8}; }

// A letter key on a US layout, unmodified, as SDL reports it: the key, then its text.
Event letter(char c, std::uint16_t mod = KMOD_NONE) {
    return down(c, static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a')), mod);
}

SDL_Event sdlEventOf(const Event& e) {
    SDL_Event event{};
    if (e.kind == Event::Kind::text) {
        event.type = SDL_TEXTINPUT;
        std::strncpy(event.text.text, e.text, sizeof event.text.text - 1);
        return event;
    }
    event.type = e.kind == Event::Kind::keyDown ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = e.kind == Event::Kind::keyDown ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = e.repeat ? 1 : 0;
    event.key.keysym.sym = e.sym;
    event.key.keysym.scancode = e.scancode;
    event.key.keysym.mod = e.mod;
    return event;
}

constexpr KeyPress ch(int code) { return KeyPress::character(static_cast<std::uint8_t>(code)); }
constexpr KeyPress ext(int code) { return KeyPress::extended(static_cast<std::uint8_t>(code)); }
constexpr KeyPress breakKey = KeyPress::breakKey();

std::string describe(const std::vector<KeyPress>& presses) {
    std::ostringstream out;
    out << "[";
    for (const KeyPress& p : presses) {
        if (p.kind == KeyPress::Kind::character) out << " " << int{p.code};
        if (p.kind == KeyPress::Kind::extended) out << " 0:" << int{p.code};
        if (p.kind == KeyPress::Kind::breakKey) out << " break";
    }
    out << " ]";
    return out.str();
}

struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<KeyPress> expected;
    int fullScreenToggles = 0;
};

constexpr std::uint16_t shift = KMOD_LSHIFT, ctrl = KMOD_LCTRL, alt = KMOD_LALT, altGr = KMOD_RALT, numLock = KMOD_NUM;

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // Character keys, each given as SDL delivers it.
        {"Esc", {down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)}, {ch(27)}},
        {"Enter", {down(SDLK_RETURN, SDL_SCANCODE_RETURN)}, {ch(13)}},
        {"keypad Enter", {down(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER)}, {ch(13)}},
        {"Ctrl+Enter is Ctrl+J", {down(SDLK_RETURN, SDL_SCANCODE_RETURN, ctrl)}, {ch(10)}},
        {"Tab", {down(SDLK_TAB, SDL_SCANCODE_TAB)}, {ch(9)}},
        {"Space, key then text", {down(SDLK_SPACE, SDL_SCANCODE_SPACE), text(" ")}, {ch(32)}},
        {"Backspace", {down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)}, {ch(8)}},
        {"Ctrl+Backspace", {down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, ctrl)}, {ch(127)}},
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
         {ch(27), ch(27)}},

        // Beyond ASCII: code page 437 codes through the font's table.
        {"e acute", {down(SDLK_UNKNOWN, SDL_SCANCODE_2), text("\xC3\xA9")}, {ch(130)}},
        {"German letters", {text("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F")}, {ch(132), ch(148), ch(129), ch(225)}},
        {"pound sign and half block", {text("\xC2\xA3\xE2\x96\x84")}, {ch(156), ch(220)}},
        {"a character without a code", {text("\xE2\x82\xAC"), text("\xF0\x9F\x98\x80")}, {}},
        {"a glyph whose code is a control code", {text("\xE2\x86\x90"), text("\xE2\x99\xA5")}, {}},
        {"broken UTF-8 is skipped",
         {text("\xC3"), text("\xFF"
                             "a")},
         {ch('a')}},

        // Ctrl with a character key: the control codes; the text that may follow is dropped.
        {"Ctrl+A", {down(SDLK_LCTRL, SDL_SCANCODE_LCTRL, ctrl), letter('a', ctrl)}, {ch(1)}},
        {"Ctrl+C with a text event", {letter('c', ctrl), text("c")}, {ch(3)}},
        {"Ctrl+Z", {letter('z', ctrl)}, {ch(26)}},
        {"Ctrl+Shift+M", {letter('m', ctrl | shift)}, {ch(13)}},
        {"Ctrl+[", {down('[', SDL_SCANCODE_LEFTBRACKET, ctrl)}, {ch(27)}},
        {"Ctrl+\\", {down('\\', SDL_SCANCODE_BACKSLASH, ctrl)}, {ch(28)}},
        {"Ctrl+]", {down(']', SDL_SCANCODE_RIGHTBRACKET, ctrl)}, {ch(29)}},
        {"Ctrl+6 stands for Ctrl+^", {down('6', SDL_SCANCODE_6, ctrl), text("6")}, {ch(30)}},
        {"Ctrl+^ where ^ has its own key", {down('^', SDL_SCANCODE_GRAVE, ctrl)}, {ch(30)}},
        {"Ctrl+minus stands for Ctrl+_", {down('-', SDL_SCANCODE_MINUS, ctrl)}, {ch(31)}},
        {"Ctrl+2 is the null character", {down('2', SDL_SCANCODE_2, ctrl), text("2")}, {ext(3)}},
        {"Ctrl+1 gives nothing, nor its text", {down('1', SDL_SCANCODE_1, ctrl), text("1")}, {}},
        {"Ctrl+letter on a non-Latin layout", {down(0x0441, SDL_SCANCODE_C, ctrl)}, {ch(3)}},
        {"Ctrl+Space is Space", {down(SDLK_SPACE, SDL_SCANCODE_SPACE, ctrl)}, {ch(32)}},

        // Alt with a character key: extended codes; the text that X11 may send is dropped.
        {"Alt+Q", {down(SDLK_LALT, SDL_SCANCODE_LALT, alt), letter('q', alt), text("q")}, {ext(16)}},
        {"Alt+P", {letter('p', alt)}, {ext(25)}},
        {"Alt+A", {letter('a', alt)}, {ext(30)}},
        {"Alt+L", {letter('l', alt)}, {ext(38)}},
        {"Alt+Z", {letter('z', alt)}, {ext(44)}},
        {"Alt+M", {letter('m', alt)}, {ext(50)}},
        {"Alt+Shift+X", {letter('x', alt | shift), text("X")}, {ext(45)}},
        {"Alt+1", {down('1', SDL_SCANCODE_1, alt)}, {ext(120)}},
        {"Alt+9", {down('9', SDL_SCANCODE_9, alt)}, {ext(128)}},
        {"Alt+0", {down('0', SDL_SCANCODE_0, alt)}, {ext(129)}},
        {"Alt+minus", {down('-', SDL_SCANCODE_MINUS, alt)}, {ext(130)}},
        {"Alt+equals", {down('=', SDL_SCANCODE_EQUALS, alt)}, {ext(131)}},
        {"Alt+1 where 1 needs Shift", {down('&', SDL_SCANCODE_1, alt), text("&")}, {ext(120)}},
        {"Alt+comma gives nothing", {down(',', SDL_SCANCODE_COMMA, alt), text(",")}, {}},
        {"Alt+Backspace gives no kept code", {down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, alt)}, {ext(14)}},
        {"Alt+Esc gives no kept code", {down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, alt)}, {ext(1)}},

        // Right Alt: Alt on a US layout, AltGr elsewhere.
        {"right Alt with its own letter as text is Alt", {letter('q', altGr), text("q")}, {ext(16)}},
        {"right Alt without text is Alt", {letter('w', altGr)}, {ext(17)}},
        {"right Alt, then another key", {letter('w', altGr), letter('e')}, {ext(17)}},
        {"right Alt, then a key and its text", {letter('w', altGr), letter('e'), text("e")}, {ext(17), ch('e')}},
        {"AltGr+Q typing @", {letter('q', altGr), text("@")}, {ch('@')}},
        {"AltGr+E typing the euro sign (no code)", {letter('e', altGr), text("\xE2\x82\xAC")}, {}},
        {"AltGr+2 typing a superscript two", {down('2', SDL_SCANCODE_2, altGr), text("\xC2\xB2")}, {ch(253)}},
        {"AltGr on a key without an Alt code", {down('+', SDL_SCANCODE_RIGHTBRACKET, altGr), text("~")}, {ch('~')}},
        {"Ctrl+Alt waits for its text", {letter('q', ctrl | alt), text("@")}, {ch('@')}},

        // Extended keys.
        {"Up", {down(SDLK_UP, SDL_SCANCODE_UP)}, {ext(72)}},
        {"Down", {down(SDLK_DOWN, SDL_SCANCODE_DOWN)}, {ext(80)}},
        {"Left", {down(SDLK_LEFT, SDL_SCANCODE_LEFT)}, {ext(75)}},
        {"Right", {down(SDLK_RIGHT, SDL_SCANCODE_RIGHT)}, {ext(77)}},
        {"Home", {down(SDLK_HOME, SDL_SCANCODE_HOME)}, {ext(71)}},
        {"End", {down(SDLK_END, SDL_SCANCODE_END)}, {ext(79)}},
        {"Page Up", {down(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP)}, {ext(73)}},
        {"Page Down", {down(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN)}, {ext(81)}},
        {"Insert", {down(SDLK_INSERT, SDL_SCANCODE_INSERT)}, {ext(82)}},
        {"Delete", {down(SDLK_DELETE, SDL_SCANCODE_DELETE)}, {ext(83)}},
        {"Shift+Up is Up", {down(SDLK_UP, SDL_SCANCODE_UP, shift)}, {ext(72)}},
        {"Ctrl+Left", {down(SDLK_LEFT, SDL_SCANCODE_LEFT, ctrl)}, {ext(115)}},
        {"Ctrl+Right", {down(SDLK_RIGHT, SDL_SCANCODE_RIGHT, ctrl)}, {ext(116)}},
        {"Ctrl+End", {down(SDLK_END, SDL_SCANCODE_END, ctrl)}, {ext(117)}},
        {"Ctrl+Page Down", {down(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, ctrl)}, {ext(118)}},
        {"Ctrl+Home", {down(SDLK_HOME, SDL_SCANCODE_HOME, ctrl)}, {ext(119)}},
        {"Ctrl+Page Up", {down(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, ctrl)}, {ext(132)}},
        {"Ctrl+Up gives no kept code", {down(SDLK_UP, SDL_SCANCODE_UP, ctrl)}, {ext(141)}},
        {"Ctrl+Print Screen", {down(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, ctrl)}, {ext(114)}},
        {"Print Screen alone gives nothing", {down(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN)}, {}},
        {"Shift+Tab", {down(SDLK_TAB, SDL_SCANCODE_TAB, shift)}, {ext(15)}},
        {"F1", {down(SDLK_F1, SDL_SCANCODE_F1)}, {ext(59)}},
        {"F10", {down(SDLK_F10, SDL_SCANCODE_F10)}, {ext(68)}},
        {"F11", {down(SDLK_F11, SDL_SCANCODE_F11)}, {ext(133)}},
        {"F12", {down(SDLK_F12, SDL_SCANCODE_F12)}, {ext(134)}},
        {"Shift+F1", {down(SDLK_F1, SDL_SCANCODE_F1, shift)}, {ext(84)}},
        {"Shift+F10", {down(SDLK_F10, SDL_SCANCODE_F10, shift)}, {ext(93)}},
        {"Ctrl+F1", {down(SDLK_F1, SDL_SCANCODE_F1, ctrl)}, {ext(94)}},
        {"Ctrl+F10", {down(SDLK_F10, SDL_SCANCODE_F10, ctrl)}, {ext(103)}},
        {"Alt+F1", {down(SDLK_F1, SDL_SCANCODE_F1, alt)}, {ext(104)}},
        {"Alt+F10", {down(SDLK_F10, SDL_SCANCODE_F10, alt)}, {ext(113)}},
        {"Shift+F11, Shift+F12",
         {down(SDLK_F11, SDL_SCANCODE_F11, shift), down(SDLK_F12, SDL_SCANCODE_F12, shift)},
         {ext(135), ext(136)}},
        {"Ctrl+F11, Ctrl+F12",
         {down(SDLK_F11, SDL_SCANCODE_F11, ctrl), down(SDLK_F12, SDL_SCANCODE_F12, ctrl)},
         {ext(137), ext(138)}},
        {"Alt+F11, Alt+F12",
         {down(SDLK_F11, SDL_SCANCODE_F11, alt), down(SDLK_F12, SDL_SCANCODE_F12, alt)},
         {ext(139), ext(140)}},
        {"Alt counts before Ctrl and Shift", {down(SDLK_F5, SDL_SCANCODE_F5, alt | ctrl | shift)}, {ext(108)}},

        // The keypad.
        {"keypad 8 without NumLock is Up", {down(SDLK_KP_8, SDL_SCANCODE_KP_8)}, {ext(72)}},
        {"keypad 7, 9, 1, 3 without NumLock",
         {down(SDLK_KP_7, SDL_SCANCODE_KP_7), down(SDLK_KP_9, SDL_SCANCODE_KP_9), down(SDLK_KP_1, SDL_SCANCODE_KP_1),
          down(SDLK_KP_3, SDL_SCANCODE_KP_3)},
         {ext(71), ext(73), ext(79), ext(81)}},
        {"keypad 0 and period without NumLock",
         {down(SDLK_KP_0, SDL_SCANCODE_KP_0), down(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD)},
         {ext(82), ext(83)}},
        {"keypad 5 without NumLock gives no kept code", {down(SDLK_KP_5, SDL_SCANCODE_KP_5)}, {ext(76)}},
        {"Ctrl+keypad 4 is Ctrl+Left", {down(SDLK_KP_4, SDL_SCANCODE_KP_4, ctrl)}, {ext(115)}},
        {"keypad reported as the key it duplicates", {down(SDLK_LEFT, SDL_SCANCODE_KP_4)}, {ext(75)}},
        {"keypad digits with NumLock",
         {down(SDLK_KP_4, SDL_SCANCODE_KP_4, numLock), text("4"), down(SDLK_KP_2, SDL_SCANCODE_KP_2, numLock)},
         {ch('4'), ch('2')}},
        {"Shift+keypad 6 with NumLock is Right", {down(SDLK_KP_6, SDL_SCANCODE_KP_6, numLock | shift)}, {ext(77)}},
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
         {ch(27), ch(13), ch(32), ch(9)}},
        {"typing 150 and Enter",
         {down('1', SDL_SCANCODE_1), text("1"), up('1', SDL_SCANCODE_1), down('5', SDL_SCANCODE_5), text("5"),
          down('0', SDL_SCANCODE_0), up('5', SDL_SCANCODE_5), text("0"), down(SDLK_RETURN, SDL_SCANCODE_RETURN)},
         {ch('1'), ch('5'), ch('0'), ch(13)}},
        {"a text after a modifier press is typed",
         {letter('k'), down(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, shift), text("k")},
         {ch('k')}},
        {"Up then Esc", {down(SDLK_UP, SDL_SCANCODE_UP), down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)}, {ext(72), ch(27)}},
        {"Ctrl+C then a letter", {letter('c', ctrl), text("c"), letter('d'), text("d")}, {ch(3), ch('d')}},
    };
    return table;
}

TEST(SdlKeyTranslation, EveryPressGivesItsEntryExactlyOnce) {
    for (const Case& c : cases()) {
        whirl::KeyTranslator translator;
        whirl::KeyboardQueue queue;
        int toggles = 0;
        for (const Event& e : c.events) {
            SDL_Event event = sdlEventOf(e);
            if (whirl::translateEvent(translator, event, queue) == whirl::KeyEffect::toggleFullScreen) ++toggles;
        }
        whirl::finishEvents(translator, queue);
        std::vector<KeyPress> got;
        while (!queue.empty()) got.push_back(queue.pop());
        EXPECT_EQ(describe(got), describe(c.expected)) << c.name;
        EXPECT_EQ(toggles, c.fullScreenToggles) << c.name;
    }
}

// Events translated in separate pumps: a held right-Alt press is queued by the end of its pump.
TEST(SdlKeyTranslation, HeldPressIsQueuedWhenThePumpEnds) {
    whirl::KeyTranslator translator;
    whirl::KeyboardQueue queue;
    SDL_Event press = sdlEventOf(letter('e', altGr));
    whirl::translateEvent(translator, press, queue);
    EXPECT_TRUE(queue.empty());
    whirl::finishEvents(translator, queue);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.pop(), ext(18));
    SDL_Event lateText = sdlEventOf(text("e"));
    whirl::translateEvent(translator, lateText, queue);
    whirl::finishEvents(translator, queue);
    EXPECT_TRUE(queue.empty()) << "a text arriving after the released press is its own";
}

}  // namespace
