#include "platform/web/web_keys.h"

#include <array>
#include <optional>
#include <utility>

#include "platform/host/key_translation.h"
#include "services/key_codes.h"

namespace whirl {

namespace {

// What a press does before the page decides about the browser's own action.
struct Meaning {
    std::optional<KeyPress> press;
    bool fullScreen = false;
    bool browserKeepsIt = false;  // the browser's default action stays
};

Meaning pressed(std::optional<KeyPress> press) { return {press, false, false}; }
Meaning keptByBrowser(std::optional<KeyPress> press = std::nullopt) { return {press, false, true}; }

// The cursor keys by their names; Clear is the keypad's centre key without NumLock.
std::optional<NavigationCodes> navigationCodesOf(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, NavigationCodes>, 11> names{{
        {"Home", homeKey},
        {"ArrowUp", upKey},
        {"PageUp", pageUpKey},
        {"ArrowLeft", leftKey},
        {"Clear", centreKey},
        {"ArrowRight", rightKey},
        {"End", endKey},
        {"ArrowDown", downKey},
        {"PageDown", pageDownKey},
        {"Insert", insertKey},
        {"Delete", deleteKey},
    }};
    for (const auto& [keyName, codes] : names)
        if (keyName == name) return codes;
    return std::nullopt;
}

// F1..F12 as 0..11, or -1.
int functionKeyIndex(std::string_view name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return -1;
    int number = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return -1;
        number = number * 10 + (c - '0');
    }
    return number >= 1 && number <= 12 ? number - 1 : -1;
}

bool isModifierKey(std::string_view name) {
    for (std::string_view modifier :
         {"Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super", "Hyper", "CapsLock", "NumLock", "Fn"})
        if (name == modifier) return true;
    return false;
}

// The character printed on a key's position on a US keyboard.
char positionalCharacterOf(std::string_view code) {
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<char>(code[3] - 'A' + 'a');
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') return code[5];
    constexpr std::array<std::pair<std::string_view, char>, 11> punctuation{{
        {"Minus", '-'},
        {"Equal", '='},
        {"BracketLeft", '['},
        {"BracketRight", ']'},
        {"Backslash", '\\'},
        {"Semicolon", ';'},
        {"Quote", '\''},
        {"Backquote", '`'},
        {"Comma", ','},
        {"Period", '.'},
        {"Slash", '/'},
    }};
    for (const auto& [name, c] : punctuation)
        if (name == code) return c;
    return 0;
}

// The one character that the key value names, or nothing when it names a key.
std::optional<char32_t> singleCharacter(std::string_view key) {
    if (key.empty()) return std::nullopt;
    std::size_t at = 0;
    const char32_t c = nextCharacter(key, at);
    if (at != key.size()) return std::nullopt;
    return c;
}

// The key's character for a Ctrl or Alt combination: the layout's letter, or the layout's
// character when the combination gives it a meaning, otherwise the character of the position
// (so that Alt+1 works where the digits need Shift, and letters work on non-Latin layouts).
char combinationCharacterOf(char32_t typed, std::string_view code, std::string_view meaningful) {
    if (typed >= 'A' && typed <= 'Z') typed += 'a' - 'A';
    if (typed >= 'a' && typed <= 'z') return static_cast<char>(typed);
    if (typed > ' ' && typed < 127 && meaningful.find(static_cast<char>(typed)) != std::string_view::npos)
        return static_cast<char>(typed);
    return positionalCharacterOf(code);
}

std::optional<KeyPress> typedPress(char32_t c) {
    const int code = typedCode(c);
    if (code < 0) return std::nullopt;
    return KeyPress::character(static_cast<std::uint8_t>(code));
}

// The keypad's digits and decimal point: the browser names the digit with NumLock on and the
// cursor key without it.
std::optional<Meaning> keypadMeaning(const BrowserKey& key, KeyModifiers modifiers) {
    constexpr std::array<std::string_view, keypadPositions.size()> codes{
        "Numpad7", "Numpad8", "Numpad9", "Numpad4", "Numpad5",      "Numpad6",
        "Numpad1", "Numpad2", "Numpad3", "Numpad0", "NumpadDecimal"};
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (key.code != codes[i]) continue;
        if (const std::optional<char32_t> typed = singleCharacter(key.key)) {
            if (modifiers.ctrl || modifiers.alt()) return pressed(std::nullopt);
            return pressed(typedPress(*typed));
        }
        if (modifiers.alt()) return pressed(std::nullopt);
        return pressed(navigationPress(keypadPositions[i].codes, modifiers));
    }
    return std::nullopt;
}

Meaning meaningOf(const BrowserKey& key) {
    const KeyModifiers modifiers{key.shift, key.ctrl, key.alt, false, false};
    const std::string_view name = key.key;
    if (key.meta || isModifierKey(name)) return keptByBrowser();
    if (std::optional<Meaning> pad = keypadMeaning(key, modifiers)) return *pad;

    if (const int index = functionKeyIndex(name); index >= 0) return keptByBrowser(functionKeyPress(index, modifiers));
    if (const std::optional<NavigationCodes> codes = navigationCodesOf(name))
        return pressed(navigationPress(*codes, modifiers));
    if (name == "Enter") {
        if (const std::optional<KeyPress> press = enterPress(modifiers)) return pressed(press);
        return {std::nullopt, !key.repeat, false};
    }
    if (name == "Escape") return pressed(escapePress(modifiers));
    if (name == "Tab") return pressed(tabPress(modifiers));
    if (name == "Backspace") return pressed(backspacePress(modifiers));
    if (name == "Pause" || name == "Cancel" || (name == "ScrollLock" && modifiers.ctrl))
        return pressed(KeyPress::breakKey());
    if (name == "PrintScreen")
        return keptByBrowser(modifiers.ctrl && !modifiers.alt()
                                 ? std::optional(KeyPress::extended(extendedCode::ctrlPrintScreen))
                                 : std::nullopt);

    if (name == " ") return pressed(KeyPress::character(characterCode::space));
    const std::optional<char32_t> typed = singleCharacter(name);
    if (!typed) return keptByBrowser();  // a key with no character and no PC code ("Unidentified", "Dead")
    // The keypad's operators give no PC code with Ctrl or Alt.
    if (key.code.starts_with("Numpad") && (modifiers.ctrl || modifiers.alt())) return pressed(std::nullopt);
    if (modifiers.ctrl && modifiers.alt()) return pressed(typedPress(*typed));  // AltGr
    if (modifiers.alt()) return pressed(altPressOf(combinationCharacterOf(*typed, key.code, altMeaningful)));
    if (modifiers.ctrl) {
        const char c = combinationCharacterOf(*typed, key.code, ctrlMeaningful);
        const std::optional<KeyPress> press = ctrlPressOf(c);
        // Zoom, tab switching and the developer tools live on digits, - and =, and Shift.
        const bool browsers = modifiers.shift || !((c >= 'a' && c <= 'z') || c == '[' || c == '\\' || c == ']');
        return {press, false, browsers};
    }
    return pressed(typedPress(*typed));
}

}  // namespace

BrowserKeyOutcome translateBrowserKey(const BrowserKey& key, KeyboardQueue& queue) {
    // F2 means nothing to the program, alone or held down.
    if (key.key == "F2" && !key.shift && !key.ctrl && !key.alt && !key.meta)
        return {.takePicture = !key.repeat, .preventDefault = true};
    const Meaning meaning = meaningOf(key);
    if (meaning.press) queue.push(*meaning.press);
    const bool reachesProgram = meaning.press.has_value() || meaning.fullScreen;
    // Alt combinations are the browser's menus and history, except Alt+Enter and AltGr.
    const bool browserKeepsIt = meaning.browserKeepsIt || (key.alt && !key.ctrl && !meaning.fullScreen);
    return {.toggleFullScreen = meaning.fullScreen, .preventDefault = reachesProgram && !browserKeepsIt};
}

}  // namespace whirl
