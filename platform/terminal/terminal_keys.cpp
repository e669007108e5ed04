/*
 * Turns the raw bytes a terminal sends into key presses, and picks the terminal's answers to
 * queries out of the same stream. Bytes collect in held; feed decodes from its front as long as a
 * whole item is there, and leaves an unfinished one for the next call. Since a lone Esc looks like
 * the start of a longer sequence, only time can settle it: expire, called with a later time from
 * the same clock, forces a reading of what is still held. Keys go to the caller's vector in the
 * order typed, while answers are stored in the decoder.
 */
#include "platform/terminal/terminal_keys.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/host/key_translation.h"

namespace whirl {

namespace {

constexpr char escape = '\x1b';

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
KeyModifiers modifiersOf(int parameter) {
    // A missing or zero parameter counts as no modifiers. For example, 6 gives bits 5, which is
    // Shift (1) with Ctrl (4).
    KeyModifiers modifiers;
    const int bits = parameter > 1 ? parameter - 1 : 0;
    modifiers.shift = (bits & 1) != 0;
    modifiers.leftAlt = (bits & 2) != 0;
    modifiers.ctrl = (bits & 4) != 0;
    return modifiers;
}

void push(std::vector<KeyPress>& presses, std::optional<KeyPress> press) {
    if (press) presses.push_back(*press);
}

// The keys named by a final letter: cursor keys, Home, End and F1..F4 (CSI and SS3 alike).
std::optional<KeyPress> letterKey(char final, KeyModifiers modifiers) {
    switch (final) {
        case 'A': return navigationPress(upKey, modifiers);
        case 'B': return navigationPress(downKey, modifiers);
        case 'C': return navigationPress(rightKey, modifiers);
        case 'D': return navigationPress(leftKey, modifiers);
        case 'E': return navigationPress(centreKey, modifiers);
        case 'H': return navigationPress(homeKey, modifiers);
        case 'F': return navigationPress(endKey, modifiers);
        case 'P':
        case 'Q':
        case 'R':
        // The function key index starts at 0, so P is F1 and S is F4, the same numbering tildeKey
        // passes on.
        case 'S': return functionKeyPress(final - 'P', modifiers);
        case 'Z': return KeyPress::extended(extendedCode::shiftTab);
        default: return std::nullopt;
    }
}

// The keys of the form CSI number ~.
std::optional<KeyPress> tildeKey(int number, KeyModifiers modifiers) {
    switch (number) {
        case 1:
        case 7: return navigationPress(homeKey, modifiers);
        case 2: return navigationPress(insertKey, modifiers);
        case 3: return navigationPress(deleteKey, modifiers);
        case 4:
        case 8: return navigationPress(endKey, modifiers);
        case 5: return navigationPress(pageUpKey, modifiers);
        case 6: return navigationPress(pageDownKey, modifiers);
        default: break;
    }
    // F1..F12 are 11..15, 17..21, 23, 24: the gaps are historical.
    constexpr std::array<int, 12> functionNumbers{11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    // The position in the table is the key's index: 17 stands at position 5 and so gives F6.
    // Numbers in the gaps, such as 16, name no key.
    for (std::size_t i = 0; i < functionNumbers.size(); ++i)
        if (functionNumbers[i] == number) return functionKeyPress(static_cast<int>(i), modifiers);
    return std::nullopt;
}

// Bytes from 0x80 up are taken by decodeOne before this is called, so the last return is only a
// fallback.
std::optional<KeyPress> plainByte(unsigned char byte) {
    if (byte == 0) return KeyPress::extended(extendedCode::ctrlTwo);
    if (byte == 127) return backspacePress({});
    if (byte < 0x80) return KeyPress::character(byte);
    return std::nullopt;
}

// A byte that cannot lead a sequence, such as a stray continuation byte, counts as length 1, so
// the decoder does not wait for more after it.
std::size_t utf8Length(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

// The waiting time runs from when the front item began to be held. Further bytes that leave it
// unfinished do not extend it, but once an item is decoded, the rest gets a fresh start.
void TerminalKeyDecoder::feed(std::string_view bytes, std::int64_t now, std::vector<KeyPress>& presses) {
    if (held.empty()) heldSince = now;
    held.append(bytes);
    while (!held.empty()) {
        if (!decodeOne(false, presses)) return;
        heldSince = now;
    }
}

void TerminalKeyDecoder::expire(std::int64_t now, std::vector<KeyPress>& presses) {
    if (held.empty() || now < deadline()) return;
    while (!held.empty()) decodeOne(true, presses);
}

// Takes one item off the front of held, which must not be empty. False means that more bytes are
// needed and nothing was removed; with final set this is not an option, and the bytes are read as
// they stand.
bool TerminalKeyDecoder::decodeOne(bool final, std::vector<KeyPress>& presses) {
    const auto lead = static_cast<unsigned char>(held[0]);
    if (lead >= 0x80) {
        const std::size_t length = utf8Length(lead);
        if (held.size() < length && !final) return false;
        std::size_t at = 0;
        const int code = typedCode(nextCharacter(held, at));
        // A character without a code gives no key, but its bytes are still removed below.
        if (code >= 0) presses.push_back(KeyPress::character(static_cast<std::uint8_t>(code)));
        held.erase(0, at);
        return true;
    }
    if (lead != escape) {
        push(presses, plainByte(lead));
        held.erase(0, 1);
        return true;
    }
    if (held.size() == 1) {
        if (!final) return false;
        presses.push_back(escapePress({}));
        held.clear();
        return true;
    }
    const char second = held[1];
    if (second == 'P') {
        // A device control string, which only the terminal's answers are: up to its ST.
        const std::size_t end = held.find("\x1b\\", 2);
        if (end == std::string::npos && !final) return false;
        if (end != std::string::npos) {
            // The match on the two marker characters puts end at 4 or later, so end - 4 cannot
            // wrap around. The stored name is cut at 100 characters.
            if (held.compare(2, 2, ">|") == 0) answers.version = held.substr(4, std::min<std::size_t>(end - 4, 100));
            held.erase(0, end + 2);
            return true;
        }
        // Alt+Shift+P, given its time
    }
    if (second == '[') {
        const std::size_t used = controlSequence(2, presses);
        if (used == 0) {
            if (!final) return false;
            held.clear();  // an unfinished sequence names no key
            return true;
        }
        held.erase(0, used);
        return true;
    }
    if (second == 'O') {
        if (held.size() < 3) {
            if (!final) return false;
            // Esc O with nothing after it in time is Alt+Shift+O, looked up by its small letter.
            push(presses, altPressOf('o'));
            held.clear();
            return true;
        }
        if (held[2] == 'M')
            presses.push_back(KeyPress::character(characterCode::enter));  // the keypad's Enter
        else
            push(presses, letterKey(held[2], {}));
        held.erase(0, 3);
        return true;
    }
    // Esc and another key: Alt with that key, when the PC has a code for it.
    KeyModifiers alt;
    alt.leftAlt = true;
    std::optional<KeyPress> press;
    const auto key = static_cast<unsigned char>(second);
    if (key == 127 || key == 8)
        press = backspacePress(alt);
    else if (key == '\t')
        press = tabPress(alt);
    else if (key == escape)
        press = std::nullopt;
    else if (key >= 'A' && key <= 'Z')
        press = altPressOf(static_cast<char>(key - 'A' + 'a'));
    else
        press = altPressOf(second);
    // When Esc is followed by another Esc, only the first is removed. The second may begin a
    // sequence of its own: Esc Esc [ A gives Escape and then the up key.
    if (press) {
        presses.push_back(*press);
        held.erase(0, 2);
    } else {
        // Esc typed before the key: both count.
        presses.push_back(escapePress({}));
        held.erase(0, 1);
    }
    return true;
}

// A control sequence from `start` (after CSI): the bytes used, or 0 while it is unfinished.
std::size_t TerminalKeyDecoder::controlSequence(std::size_t start, std::vector<KeyPress>& presses) {
    std::size_t at = start;
    char prefix = 0;
    if (at < held.size() && held[at] >= '<' && held[at] <= '?') prefix = held[at++];
    // There is always at least one parameter, and an empty one reads as 0, so ";5" becomes 0 and
    // 5.
    std::vector<int> parameters{0};
    bool any = false;
    for (; at < held.size(); ++at) {
        const char c = held[at];
        if (c >= '0' && c <= '9') {
            // Digits are ignored once the value reaches 100000, which keeps it at 999999 at most
            // and within an int.
            if (parameters.back() < 100000) parameters.back() = parameters.back() * 10 + (c - '0');
            any = true;
        } else if (c == ';' || c == ':') {
            parameters.push_back(0);
        } else if (c >= 0x20 && c <= 0x3F) {
            // other parameter and intermediate bytes name nothing that matters here
        } else {
            break;
        }
    }
    // Zero is free to mean unfinished, because a complete sequence uses at least start + 1 bytes.
    if (at >= held.size()) return 0;
    const char final = held[at];
    const std::size_t used = at + 1;
    if (final < 0x40 || final > 0x7E) return used;  // broken: dropped up to here
    if (prefix == '?' && final == 'c') {
        // Set even when sixel is not named, since askTheTerminal stops waiting on this flag. The
        // search starts at the second parameter: "?62;4c" reports sixel through its 4.
        answers.attributes = true;
        for (std::size_t i = 1; i < parameters.size(); ++i)
            if (parameters[i] == 4) answers.sixel = true;
        return used;
    }
    if (prefix == '?' && final == 'y') {
        // DECRPM: 1 set, 2 reset, 3 permanently set; 0 and 4 mean it is not to be had.
        if (parameters.size() >= 2 && parameters[0] == 2026 && parameters[1] >= 1 && parameters[1] <= 3)
            answers.synchronizedOutput = true;
        return used;
    }
    // Other sequences with a prefix are swallowed here, so that they are not mistaken for keys.
    if (prefix != 0) return used;
    if (final == 't') {
        // The height comes before the width: "6;20;10t" means cells 10 pixels wide and 20 high.
        if (parameters.size() >= 3 && parameters[0] == 6) {
            answers.cellHeight = parameters[1];
            answers.cellWidth = parameters[2];
        }
        return used;
    }
    // The modifiers are the second parameter, as in "1;5A" for Ctrl with the up key; a plain "A"
    // has none and falls back to 1.
    const KeyModifiers modifiers = modifiersOf(parameters.size() >= 2 ? parameters[1] : 1);
    if (final == '~') {
        if (any) push(presses, tildeKey(parameters[0], modifiers));
        return used;
    }
    push(presses, letterKey(final, modifiers));
    return used;
}

}  // namespace whirl
