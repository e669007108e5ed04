#include "platform/sdl/sdl_keys.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/host/key_translation.h"
#include "services/key_codes.h"

namespace whirl {

namespace {

KeyModifiers modifiersOf(std::uint16_t mod) {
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
constexpr KeyMeaning pressOf(KeyPress press) { return {KeyMeaning::Kind::press, press, 0}; }
constexpr KeyMeaning character(std::uint8_t code) { return pressOf(KeyPress::character(code)); }
constexpr KeyMeaning extended(std::uint8_t code) { return pressOf(KeyPress::extended(code)); }
constexpr KeyMeaning awaitText() { return {KeyMeaning::Kind::awaitText, {}, 0}; }

KeyMeaning navigation(NavigationCodes codes, KeyModifiers modifiers) {
    const std::optional<KeyPress> press = navigationPress(codes, modifiers);
    return press ? pressOf(*press) : nothing();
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

KeyMeaning enterKey(KeyModifiers modifiers, bool repeat) {
    if (const std::optional<KeyPress> press = enterPress(modifiers)) return pressOf(*press);
    return repeat ? nothing() : KeyMeaning{KeyMeaning::Kind::fullScreen, {}, 0};
}

// The keypad: digits with NumLock on (Shift inverts it, as on the PC), otherwise the keys it
// duplicates. Returns false for a key that is not on the keypad.
bool keypadMeaning(const SDL_Keysym& key, KeyModifiers modifiers, bool repeat, KeyMeaning& meaning) {
    // In the order of keypadPositions.
    constexpr std::array<SDL_Scancode, keypadPositions.size()> padScancodes{
        SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9,     SDL_SCANCODE_KP_4,
        SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_1,     SDL_SCANCODE_KP_2,
        SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_PERIOD};
    for (std::size_t i = 0; i < padScancodes.size(); ++i) {
        if (key.scancode != padScancodes[i]) continue;
        const KeypadPosition& position = keypadPositions[i];
        if (modifiers.numLock != modifiers.shift) {
            // The decimal separator depends on the layout; the digits do not.
            const KeyMeaning typed =
                position.digit == '.' ? awaitText() : character(static_cast<std::uint8_t>(position.digit));
            meaning = modifiers.ctrl || modifiers.alt() ? nothing() : typed;
        } else {
            meaning = modifiers.alt() ? nothing() : navigation(position.codes, modifiers);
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
    const KeyModifiers modifiers = modifiersOf(key.mod);
    const bool repeat = event.repeat != 0;
    KeyMeaning meaning;
    if (keypadMeaning(key, modifiers, repeat, meaning)) return meaning;

    if (key.sym >= SDLK_F1 && key.sym <= SDLK_F12) return pressOf(functionKeyPress(key.sym - SDLK_F1, modifiers));
    switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_RETURN2: return enterKey(modifiers, repeat);
        case SDLK_ESCAPE: return pressOf(escapePress(modifiers));
        case SDLK_TAB: return pressOf(tabPress(modifiers));
        case SDLK_BACKSPACE: return pressOf(backspacePress(modifiers));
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
