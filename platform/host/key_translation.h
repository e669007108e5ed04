#pragma once
// The PC's key codes for keys and combinations, shared by every binding that turns a host's key
// events into key presses (the SDL window, the browser page). Nothing here knows a host.
//  - Cursor keys, function keys, Esc, Tab, Backspace and Enter get their codes from the key and
//    the modifiers alone; Shift changes nothing on the cursor block.
//  - Ctrl and Alt with a character key go by the key's character (a letter, a digit, a few
//    punctuation marks); a combination that the PC gives no code queues nothing.
//  - Typed text becomes code page 437 codes through the font's Unicode table; control codes
//    come from keys only, so typed characters that would give one are dropped.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "services/key_codes.h"
#include "services/keyboard.h"

namespace whirl {

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool leftAlt = false;
    bool rightAlt = false;
    bool numLock = false;
    bool alt() const { return leftAlt || rightAlt; }
};

// A key of the cursor block (or the keypad key that duplicates it) by its codes alone, with
// Ctrl and with Alt. Codes above 140 are queued and dropped by pollKey.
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

std::optional<KeyPress> navigationPress(NavigationCodes codes, KeyModifiers modifiers);

// The keypad's digit keys and its decimal point, each with the cursor key it duplicates when
// NumLock is off (Shift inverts NumLock, as on the PC).
struct KeypadPosition {
    char digit;  // '.' for the decimal point, whose character depends on the layout
    NavigationCodes codes;
};
constexpr std::array<KeypadPosition, 11> keypadPositions{{
    {'7', homeKey},
    {'8', upKey},
    {'9', pageUpKey},
    {'4', leftKey},
    {'5', centreKey},
    {'6', rightKey},
    {'1', endKey},
    {'2', downKey},
    {'3', pageDownKey},
    {'0', insertKey},
    {'.', deleteKey},
}};

// F1..F12 (index 0..11) with nothing, Shift, Ctrl or Alt; Alt counts before Ctrl, Ctrl before Shift.
KeyPress functionKeyPress(int index, KeyModifiers modifiers);

KeyPress escapePress(KeyModifiers modifiers);
KeyPress tabPress(KeyModifiers modifiers);
KeyPress backspacePress(KeyModifiers modifiers);
// Enter with Alt toggles full screen instead: no press.
std::optional<KeyPress> enterPress(KeyModifiers modifiers);

// The characters that a combination takes from the layout rather than from the key's position.
constexpr std::string_view ctrlMeaningful = "[\\]^_@26-";
constexpr std::string_view altMeaningful = "1234567890-=";

// Ctrl or Alt with the key of this (lower-case) character.
std::optional<KeyPress> ctrlPressOf(char c);
std::optional<KeyPress> altPressOf(char c);

// Decodes one UTF-8 character from text at the position, advancing it; 0xFFFD for a bad sequence.
char32_t nextCharacter(std::string_view text, std::size_t& at);

// The character code that a typed character gives, or -1 when it gives none.
int typedCode(char32_t c);

// Queues the code of every character of the text that gives one.
void queueText(std::string_view text, KeyboardQueue& queue);

}  // namespace whirl
