/*
 * Turns keys and typed characters into the presses of the keyboard queue, each a character code or
 * an extended code. Keys go by their modifiers, with Alt tested before Ctrl and Ctrl before Shift,
 * and an empty result means no press. Typed text takes another path: queueText has nextCharacter
 * decode the UTF-8, passes each value through typedCode and pushes the codes that remain. The
 * functions share no state.
 */
#include "platform/host/key_translation.h"

#include <utility>

#include "services/font.h"

namespace whirl {

// Alt wins over Ctrl, so Ctrl+Alt gives the Alt code; centreKey, whose withAlt is 0, then gives no
// press.
std::optional<KeyPress> navigationPress(NavigationCodes codes, KeyModifiers modifiers) {
    if (modifiers.alt()) return codes.withAlt ? std::optional(KeyPress::extended(codes.withAlt)) : std::nullopt;
    return KeyPress::extended(modifiers.ctrl ? codes.withCtrl : codes.plain);
}

// The index must be 0 to 11, as nothing checks it. F11 and F12 have code runs of their own: Shift
// with index 11 gives shiftF11 + 1, with index 9 shiftF1 + 9.
KeyPress functionKeyPress(int index, KeyModifiers modifiers) {
    if (index >= 10) {
        const int f = index - 10;  // F11 0, F12 1
        if (modifiers.alt()) return KeyPress::extended(static_cast<std::uint8_t>(extendedCode::altF11 + f));
        if (modifiers.ctrl) return KeyPress::extended(static_cast<std::uint8_t>(extendedCode::ctrlF11 + f));
        if (modifiers.shift) return KeyPress::extended(static_cast<std::uint8_t>(extendedCode::shiftF11 + f));
        return KeyPress::extended(static_cast<std::uint8_t>(extendedCode::f11 + f));
    }
    if (modifiers.alt()) return KeyPress::extended(static_cast<std::uint8_t>(extendedCode::altF1 + index));
    if (modifiers.ctrl) return KeyPress::extended(static_cast<std::uint8_t>(extendedCode::ctrlF1 + index));
    if (modifiers.shift) return KeyPress::extended(static_cast<std::uint8_t>(extendedCode::shiftF1 + index));
    return KeyPress::extended(static_cast<std::uint8_t>(extendedCode::f1 + index));
}

KeyPress escapePress(KeyModifiers modifiers) {
    return modifiers.alt() ? KeyPress::extended(extendedCode::altEsc) : KeyPress::character(characterCode::esc);
}

KeyPress tabPress(KeyModifiers modifiers) {
    if (modifiers.alt()) return KeyPress::extended(extendedCode::altTab);
    if (modifiers.ctrl) return KeyPress::extended(extendedCode::ctrlTab);
    return modifiers.shift ? KeyPress::extended(extendedCode::shiftTab) : KeyPress::character(characterCode::tab);
}

KeyPress backspacePress(KeyModifiers modifiers) {
    if (modifiers.alt()) return KeyPress::extended(extendedCode::altBackspace);
    return KeyPress::character(modifiers.ctrl ? characterCode::ctrlBackspace : characterCode::backspace);
}

std::optional<KeyPress> enterPress(KeyModifiers modifiers) {
    if (modifiers.alt()) return std::nullopt;
    return KeyPress::character(modifiers.ctrl ? characterCode::ctrlJ : characterCode::enter);
}

// Letters must come in lower case: 'c' gives ctrlA + 2, while 'C' falls through to the switch and
// gives nothing.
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
    // Codes run on along each row, so the order of the characters matters: 'e' at 2 gives altQ +
    // 2.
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

// Needs at < text.size(). The lead byte is consumed before any check, so every call advances and
// the loop in queueText ends.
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
    // The mask keeps 5, 4 or 3 bits for 1, 2 or 3 followers: the bytes C3 A9 give 3, then 3 << 6 |
    // 0x29 = 0xE9.
    char32_t value = lead & (0x3Fu >> followers);
    for (int i = 0; i < followers; ++i) {
        // The byte that breaks a sequence is not consumed, so the next call starts with it.
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return 0xFFFD;
        value = value << 6 | (static_cast<unsigned char>(text[at++]) & 0x3Fu);
    }
    return value;
}

int typedCode(char32_t c) {
    if (c >= 32 && c < 127) return static_cast<int>(c);
    if (c < 128) return -1;
    const int code = characterCodeOf(c);
    // Codes below 32 and 127 are dropped here too, since a queued one would read as a control key.
    return code >= 32 && code != 127 ? code : -1;
}

void queueText(std::string_view text, KeyboardQueue& queue) {
    for (std::size_t at = 0; at < text.size();) {
        const int code = typedCode(nextCharacter(text, at));
        if (code >= 0) queue.push(KeyPress::character(static_cast<std::uint8_t>(code)));
    }
}

}  // namespace whirl
