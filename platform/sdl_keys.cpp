#include "platform/sdl_keys.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "services/font.h"

namespace whirl {

namespace {

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool leftAlt = false;
    bool rightAlt = false;
    bool numLock = false;
    bool alt() const { return leftAlt || rightAlt; }
};

Modifiers modifiersOf(std::uint16_t mod) {
    return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_LALT) != 0, (mod & KMOD_RALT) != 0,
            (mod & KMOD_NUM) != 0};
}

struct KeyMeaning {
    enum class Kind {
        nothing,      // queues nothing; a text event after it is still the key's own
        press,        // queues the press at once
        awaitText,    // the character comes with the text event
        holdForText,  // right Alt: the press, unless the text event brings another character
        fullScreen,
        modifierKey,  // Shift, Ctrl, Alt and the lock keys: no press of their own
    };
    Kind kind = Kind::nothing;
    KeyPress press{};
    char character = 0;
};

constexpr KeyMeaning nothing() { return {}; }
constexpr KeyMeaning character(std::uint8_t code) { return {KeyMeaning::Kind::press, KeyPress::character(code), 0}; }
constexpr KeyMeaning extended(std::uint8_t code) { return {KeyMeaning::Kind::press, KeyPress::extended(code), 0}; }
constexpr KeyMeaning awaitText() { return {KeyMeaning::Kind::awaitText, {}, 0}; }

// The cursor block and what the keypad duplicates of it, by the PC's codes alone, with Ctrl
// and with Alt. Shift changes nothing. Codes above 140 are queued and dropped by pollKey.
struct NavigationCodes {
    std::uint8_t plain, withCtrl, withAlt;  // withAlt 0: no press
};
constexpr NavigationCodes homeKey{extendedCode::home, extendedCode::ctrlHome, extendedCode::altHome},
    upKey{extendedCode::up, extendedCode::ctrlUp, extendedCode::altUp},
    pageUpKey{extendedCode::pageUp, extendedCode::ctrlPageUp, extendedCode::altPageUp},
    leftKey{extendedCode::left, extendedCode::ctrlLeft, extendedCode::altLeft},
    centreKey{extendedCode::keypadCentre, extendedCode::ctrlKeypadCentre, 0},
    rightKey{extendedCode::right, extendedCode::ctrlRight, extendedCode::altRight},
    endKey{extendedCode::end, extendedCode::ctrlEnd, extendedCode::altEnd},
    downKey{extendedCode::down, extendedCode::ctrlDown, extendedCode::altDown},
    pageDownKey{extendedCode::pageDown, extendedCode::ctrlPageDown, extendedCode::altPageDown},
    insertKey{extendedCode::insert, extendedCode::ctrlInsert, extendedCode::altInsert},
    deleteKey{extendedCode::deleteKey, extendedCode::ctrlDelete, extendedCode::altDelete};

KeyMeaning navigation(NavigationCodes codes, Modifiers modifiers) {
    if (modifiers.alt()) return codes.withAlt ? extended(codes.withAlt) : nothing();
    return extended(modifiers.ctrl ? codes.withCtrl : codes.plain);
}

// F1..F12 with nothing, Shift, Ctrl and Alt; Alt counts before Ctrl, Ctrl before Shift.
KeyMeaning functionKey(int index, Modifiers modifiers) {
    if (index >= 10) {
        const int f = index - 10;  // F11 0, F12 1
        if (modifiers.alt()) return extended(static_cast<std::uint8_t>(extendedCode::altF11 + f));
        if (modifiers.ctrl) return extended(static_cast<std::uint8_t>(extendedCode::ctrlF11 + f));
        if (modifiers.shift) return extended(static_cast<std::uint8_t>(extendedCode::shiftF11 + f));
        return extended(static_cast<std::uint8_t>(extendedCode::f11 + f));
    }
    if (modifiers.alt()) return extended(static_cast<std::uint8_t>(extendedCode::altF1 + index));
    if (modifiers.ctrl) return extended(static_cast<std::uint8_t>(extendedCode::ctrlF1 + index));
    if (modifiers.shift) return extended(static_cast<std::uint8_t>(extendedCode::shiftF1 + index));
    return extended(static_cast<std::uint8_t>(extendedCode::f1 + index));
}

// The character printed on a key's position on a US keyboard.
char positionalCharacterOf(SDL_Scancode scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return static_cast<char>('1' + (scancode - SDL_SCANCODE_1));
    switch (scancode) {
        case SDL_SCANCODE_0: return '0';
        case SDL_SCANCODE_MINUS: return '-';
        case SDL_SCANCODE_EQUALS: return '=';
        case SDL_SCANCODE_LEFTBRACKET: return '[';
        case SDL_SCANCODE_RIGHTBRACKET: return ']';
        case SDL_SCANCODE_BACKSLASH: return '\\';
        case SDL_SCANCODE_SEMICOLON: return ';';
        case SDL_SCANCODE_APOSTROPHE: return '\'';
        case SDL_SCANCODE_GRAVE: return '`';
        case SDL_SCANCODE_COMMA: return ',';
        case SDL_SCANCODE_PERIOD: return '.';
        case SDL_SCANCODE_SLASH: return '/';
        default: return 0;
    }
}

// The key's character for a Ctrl or Alt combination: the layout's letter, or the layout's
// character when the combination gives it a meaning, otherwise the character of the position
// (so that Alt+1 works where the digits need Shift, and letters work on non-Latin layouts).
char combinationCharacterOf(const SDL_Keysym& key, std::string_view meaningful) {
    const SDL_Keycode sym = key.sym;
    if (sym >= 'a' && sym <= 'z') return static_cast<char>(sym);
    if (sym > ' ' && sym < 127 && meaningful.find(static_cast<char>(sym)) != std::string_view::npos)
        return static_cast<char>(sym);
    return positionalCharacterOf(key.scancode);
}

constexpr std::string_view ctrlMeaningful = "[\\]^_@26-";
constexpr std::string_view altMeaningful = "1234567890-=";

std::optional<KeyPress> ctrlPressOf(char c) {
    if (c >= 'a' && c <= 'z') return KeyPress::character(static_cast<std::uint8_t>(characterCode::ctrlA + (c - 'a')));
    switch (c) {
        case '[': return KeyPress::character(characterCode::esc);
        case '\\': return KeyPress::character(characterCode::ctrlBackslash);
        case ']': return KeyPress::character(characterCode::ctrlRightBracket);
        case '^':
        case '6': return KeyPress::character(characterCode::ctrlCaret);
        case '_':
        case '-': return KeyPress::character(characterCode::ctrlUnderscore);
        case '@':
        case '2': return KeyPress::extended(extendedCode::ctrlTwo);
        default: return std::nullopt;
    }
}

std::optional<KeyPress> altPressOf(char c) {
    constexpr std::array<std::pair<std::string_view, std::uint8_t>, 4> rows{{{"qwertyuiop", extendedCode::altQ},
                                                                             {"asdfghjkl", extendedCode::altA},
                                                                             {"zxcvbnm", extendedCode::altZ},
                                                                             {"1234567890-=", extendedCode::altOne}}};
    for (const auto& [row, first] : rows) {
        std::size_t at = row.find(c);
        if (c != 0 && at != std::string_view::npos) return KeyPress::extended(static_cast<std::uint8_t>(first + at));
    }
    return std::nullopt;
}

KeyMeaning enterKey(Modifiers modifiers, bool repeat) {
    if (modifiers.alt()) return repeat ? nothing() : KeyMeaning{KeyMeaning::Kind::fullScreen, {}, 0};
    return character(modifiers.ctrl ? characterCode::ctrlJ : characterCode::enter);
}

// The keypad: digits with NumLock on (Shift inverts it, as on the PC), otherwise the keys it
// duplicates. Returns false for a key that is not on the keypad.
bool keypadMeaning(const SDL_Keysym& key, Modifiers modifiers, bool repeat, KeyMeaning& meaning) {
    struct PadKey {
        SDL_Scancode scancode;
        char digit;
        NavigationCodes codes;
    };
    constexpr std::array<PadKey, 11> pad{{
        {SDL_SCANCODE_KP_7, '7', homeKey},
        {SDL_SCANCODE_KP_8, '8', upKey},
        {SDL_SCANCODE_KP_9, '9', pageUpKey},
        {SDL_SCANCODE_KP_4, '4', leftKey},
        {SDL_SCANCODE_KP_5, '5', centreKey},
        {SDL_SCANCODE_KP_6, '6', rightKey},
        {SDL_SCANCODE_KP_1, '1', endKey},
        {SDL_SCANCODE_KP_2, '2', downKey},
        {SDL_SCANCODE_KP_3, '3', pageDownKey},
        {SDL_SCANCODE_KP_0, '0', insertKey},
        {SDL_SCANCODE_KP_PERIOD, '.', deleteKey},
    }};
    for (const PadKey& padKey : pad) {
        if (key.scancode != padKey.scancode) continue;
        if (modifiers.numLock != modifiers.shift) {
            // The decimal separator depends on the layout; the digits do not.
            const KeyMeaning typed =
                padKey.digit == '.' ? awaitText() : character(static_cast<std::uint8_t>(padKey.digit));
            meaning = modifiers.ctrl || modifiers.alt() ? nothing() : typed;
        } else {
            meaning = modifiers.alt() ? nothing() : navigation(padKey.codes, modifiers);
        }
        return true;
    }
    char operatorCharacter = 0;
    switch (key.scancode) {
        case SDL_SCANCODE_KP_ENTER: meaning = enterKey(modifiers, repeat); return true;
        case SDL_SCANCODE_KP_DIVIDE: operatorCharacter = '/'; break;
        case SDL_SCANCODE_KP_MULTIPLY: operatorCharacter = '*'; break;
        case SDL_SCANCODE_KP_MINUS: operatorCharacter = '-'; break;
        case SDL_SCANCODE_KP_PLUS: operatorCharacter = '+'; break;
        default: return false;
    }
    meaning = modifiers.ctrl || modifiers.alt() ? nothing() : character(static_cast<std::uint8_t>(operatorCharacter));
    return true;
}

KeyMeaning meaningOf(const SDL_KeyboardEvent& event) {
    const SDL_Keysym& key = event.keysym;
    const Modifiers modifiers = modifiersOf(key.mod);
    const bool repeat = event.repeat != 0;
    KeyMeaning meaning;
    if (keypadMeaning(key, modifiers, repeat, meaning)) return meaning;

    if (key.sym >= SDLK_F1 && key.sym <= SDLK_F12) return functionKey(key.sym - SDLK_F1, modifiers);
    switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_RETURN2: return enterKey(modifiers, repeat);
        case SDLK_ESCAPE: return modifiers.alt() ? extended(extendedCode::altEsc) : character(characterCode::esc);
        case SDLK_TAB:
            if (modifiers.alt()) return extended(extendedCode::altTab);
            if (modifiers.ctrl) return extended(extendedCode::ctrlTab);
            return modifiers.shift ? extended(extendedCode::shiftTab) : character(characterCode::tab);
        case SDLK_BACKSPACE:
            if (modifiers.alt()) return extended(extendedCode::altBackspace);
            return character(modifiers.ctrl ? characterCode::ctrlBackspace : characterCode::backspace);
        case SDLK_SPACE: return character(characterCode::space);
        case SDLK_PAUSE: return {KeyMeaning::Kind::press, KeyPress::breakKey(), 0};
        case SDLK_SCROLLLOCK:
            if (modifiers.ctrl) return {KeyMeaning::Kind::press, KeyPress::breakKey(), 0};
            return {KeyMeaning::Kind::modifierKey, {}, 0};
        case SDLK_PRINTSCREEN:
            return modifiers.ctrl && !modifiers.alt() ? extended(extendedCode::ctrlPrintScreen) : nothing();
        case SDLK_HOME: return navigation(homeKey, modifiers);
        case SDLK_UP: return navigation(upKey, modifiers);
        case SDLK_PAGEUP: return navigation(pageUpKey, modifiers);
        case SDLK_LEFT: return navigation(leftKey, modifiers);
        case SDLK_RIGHT: return navigation(rightKey, modifiers);
        case SDLK_END: return navigation(endKey, modifiers);
        case SDLK_DOWN: return navigation(downKey, modifiers);
        case SDLK_PAGEDOWN: return navigation(pageDownKey, modifiers);
        case SDLK_INSERT: return navigation(insertKey, modifiers);
        case SDLK_DELETE: return navigation(deleteKey, modifiers);
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR: return {KeyMeaning::Kind::modifierKey, {}, 0};
        default: break;
    }

    // A key that types a character, or one that SDL does not name.
    if (modifiers.ctrl && modifiers.alt()) return awaitText();  // may be AltGr; no PC code anyway
    if (modifiers.alt()) {
        const char c = combinationCharacterOf(key, altMeaningful);
        std::optional<KeyPress> press = altPressOf(c);
        if (modifiers.leftAlt) return press ? KeyMeaning{KeyMeaning::Kind::press, *press, 0} : nothing();
        return press ? KeyMeaning{KeyMeaning::Kind::holdForText, *press, c} : awaitText();
    }
    if (modifiers.ctrl) {
        std::optional<KeyPress> press = ctrlPressOf(combinationCharacterOf(key, ctrlMeaningful));
        return press ? KeyMeaning{KeyMeaning::Kind::press, *press, 0} : nothing();
    }
    return awaitText();
}

// Decodes one UTF-8 character from text at the position, advancing it; 0xFFFD for a bad sequence.
char32_t nextCharacter(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    // The lead byte gives the number of continuation bytes and the top bits of the value.
    int followers = 0;
    if ((lead & 0xE0) == 0xC0)
        followers = 1;
    else if ((lead & 0xF0) == 0xE0)
        followers = 2;
    else if ((lead & 0xF8) == 0xF0)
        followers = 3;
    else
        return 0xFFFD;
    char32_t value = lead & (0x3Fu >> followers);
    for (int i = 0; i < followers; ++i) {
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return 0xFFFD;
        value = value << 6 | (static_cast<unsigned char>(text[at++]) & 0x3Fu);
    }
    return value;
}

// The character code that a typed character gives, or -1 when it gives none.
int typedCode(char32_t c) {
    if (c >= 32 && c < 127) return static_cast<int>(c);
    if (c < 128) return -1;
    const int code = characterCodeOf(c);
    return code >= 32 && code != 127 ? code : -1;
}

void queueText(std::string_view text, KeyboardQueue& queue) {
    for (std::size_t at = 0; at < text.size();) {
        const int code = typedCode(nextCharacter(text, at));
        if (code >= 0) queue.push(KeyPress::character(static_cast<std::uint8_t>(code)));
    }
}

// The held press counts as translated: a text arriving after it is its own.
void releaseHeld(KeyTranslator& translator, KeyboardQueue& queue) {
    if (!translator.heldPress) return;
    queue.push(*translator.heldPress);
    translator.heldPress.reset();
    translator.textBelongsToKey = true;
}

void translateText(KeyTranslator& translator, std::string_view text, KeyboardQueue& queue) {
    if (translator.heldPress) {
        // The key's own character means Alt was Alt; any other character was typed with AltGr.
        std::size_t at = 0;
        char32_t first = text.empty() ? 0 : nextCharacter(text, at);
        if (first >= 'A' && first <= 'Z') first += 'a' - 'A';
        if (at == text.size() && first == static_cast<unsigned char>(translator.heldCharacter))
            queue.push(*translator.heldPress);
        else
            queueText(text, queue);
        translator.heldPress.reset();
    } else if (!translator.textBelongsToKey) {
        queueText(text, queue);
    }
    translator.textBelongsToKey = false;
}

}  // namespace

KeyEffect translateEvent(KeyTranslator& translator, const SDL_Event& event, KeyboardQueue& queue) {
    if (event.type == SDL_TEXTINPUT) {
        translateText(translator, std::string_view(event.text.text), queue);
        return KeyEffect::none;
    }
    releaseHeld(translator, queue);
    if (event.type != SDL_KEYDOWN) return KeyEffect::none;

    const KeyMeaning meaning = meaningOf(event.key);
    translator.textBelongsToKey = true;
    switch (meaning.kind) {
        case KeyMeaning::Kind::press: queue.push(meaning.press); break;
        case KeyMeaning::Kind::nothing: break;
        case KeyMeaning::Kind::fullScreen: return KeyEffect::toggleFullScreen;
        case KeyMeaning::Kind::awaitText:
        case KeyMeaning::Kind::modifierKey: translator.textBelongsToKey = false; break;
        case KeyMeaning::Kind::holdForText:
            translator.heldPress = meaning.press;
            translator.heldCharacter = meaning.character;
            translator.textBelongsToKey = false;
            break;
    }
    return KeyEffect::none;
}

void finishEvents(KeyTranslator& translator, KeyboardQueue& queue) { releaseHeld(translator, queue); }

}  // namespace whirl
