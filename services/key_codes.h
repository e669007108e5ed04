#pragma once
// The codes that keys give, by name.
//  - characterCode: a key that produces a character gives its code as a one-character key
//    string. Ctrl with a letter gives 1..26, so Ctrl+H, Ctrl+I, Ctrl+M and Ctrl+[ give the same
//    codes as Backspace, Tab, Enter and Esc.
//  - extendedCode: a key that produces no character gives the byte 0 and one of these codes.
//    pollKey passes on only the recognised ones (isRecognisedExtendedCode); the others are the
//    PC's codes for keys that the window can deliver and the program discards.
//  - Ctrl+Break is no code of its own: it arrives as KeyPress::breakKey(), and the line editor
//    takes it, like Ctrl+C, as the break key.
#include <cstdint>

namespace whirl {

namespace characterCode {
constexpr std::uint8_t ctrlA = 1;
constexpr std::uint8_t ctrlB = 2;
constexpr std::uint8_t ctrlC = 3;
constexpr std::uint8_t ctrlD = 4;
constexpr std::uint8_t ctrlE = 5;
constexpr std::uint8_t ctrlF = 6;
constexpr std::uint8_t ctrlG = 7;
constexpr std::uint8_t backspace = 8;  // Ctrl+H
constexpr std::uint8_t tab = 9;        // Ctrl+I
constexpr std::uint8_t ctrlJ = 10;
constexpr std::uint8_t ctrlK = 11;
constexpr std::uint8_t ctrlL = 12;
constexpr std::uint8_t enter = 13;  // Ctrl+M
constexpr std::uint8_t ctrlN = 14;
constexpr std::uint8_t ctrlO = 15;
constexpr std::uint8_t ctrlP = 16;
constexpr std::uint8_t ctrlQ = 17;
constexpr std::uint8_t ctrlR = 18;
constexpr std::uint8_t ctrlS = 19;
constexpr std::uint8_t ctrlT = 20;
constexpr std::uint8_t ctrlU = 21;
constexpr std::uint8_t ctrlV = 22;
constexpr std::uint8_t ctrlW = 23;
constexpr std::uint8_t ctrlX = 24;
constexpr std::uint8_t ctrlY = 25;
constexpr std::uint8_t ctrlZ = 26;
constexpr std::uint8_t esc = 27;  // Ctrl+[
constexpr std::uint8_t ctrlBackslash = 28;
constexpr std::uint8_t ctrlRightBracket = 29;
constexpr std::uint8_t ctrlCaret = 30;
constexpr std::uint8_t ctrlUnderscore = 31;
constexpr std::uint8_t space = 32;
constexpr std::uint8_t ctrlBackspace = 127;
}  // namespace characterCode

namespace extendedCode {
// Recognised by pollKey.
constexpr std::uint8_t ctrlTwo = 3;  // the null character
constexpr std::uint8_t shiftTab = 15;
constexpr std::uint8_t altQ = 16;  // Alt with Q W E R T Y U I O P: 16..25
constexpr std::uint8_t altP = 25;
constexpr std::uint8_t altA = 30;  // Alt with A S D F G H J K L: 30..38
constexpr std::uint8_t altL = 38;
constexpr std::uint8_t altZ = 44;  // Alt with Z X C V B N M: 44..50
constexpr std::uint8_t altM = 50;
constexpr std::uint8_t f1 = 59;  // F1..F10: 59..68
constexpr std::uint8_t f10 = 68;
constexpr std::uint8_t home = 71;
constexpr std::uint8_t up = 72;
constexpr std::uint8_t pageUp = 73;
constexpr std::uint8_t left = 75;
constexpr std::uint8_t right = 77;
constexpr std::uint8_t end = 79;
constexpr std::uint8_t down = 80;
constexpr std::uint8_t pageDown = 81;
constexpr std::uint8_t insert = 82;
constexpr std::uint8_t deleteKey = 83;
constexpr std::uint8_t shiftF1 = 84;  // Shift with F1..F10: 84..93
constexpr std::uint8_t ctrlF1 = 94;   // Ctrl with F1..F10: 94..103
constexpr std::uint8_t altF1 = 104;   // Alt with F1..F10: 104..113
constexpr std::uint8_t altF10 = 113;
constexpr std::uint8_t ctrlPrintScreen = 114;
constexpr std::uint8_t ctrlLeft = 115;
constexpr std::uint8_t ctrlRight = 116;
constexpr std::uint8_t ctrlEnd = 117;
constexpr std::uint8_t ctrlPageDown = 118;
constexpr std::uint8_t ctrlHome = 119;
constexpr std::uint8_t altOne = 120;  // Alt with 1..9, 0, minus, equals: 120..131
constexpr std::uint8_t altEquals = 131;
constexpr std::uint8_t ctrlPageUp = 132;
constexpr std::uint8_t f11 = 133;
constexpr std::uint8_t f12 = 134;
constexpr std::uint8_t shiftF11 = 135;
constexpr std::uint8_t shiftF12 = 136;
constexpr std::uint8_t ctrlF11 = 137;
constexpr std::uint8_t ctrlF12 = 138;
constexpr std::uint8_t altF11 = 139;
constexpr std::uint8_t altF12 = 140;

// Discarded by pollKey.
constexpr std::uint8_t altEsc = 1;
constexpr std::uint8_t altBackspace = 14;
constexpr std::uint8_t keypadCentre = 76;
constexpr std::uint8_t ctrlUp = 141;
constexpr std::uint8_t ctrlKeypadCentre = 143;
constexpr std::uint8_t ctrlDown = 145;
constexpr std::uint8_t ctrlInsert = 146;
constexpr std::uint8_t ctrlDelete = 147;
constexpr std::uint8_t ctrlTab = 148;
constexpr std::uint8_t altHome = 151;
constexpr std::uint8_t altUp = 152;
constexpr std::uint8_t altPageUp = 153;
constexpr std::uint8_t altLeft = 155;
constexpr std::uint8_t altRight = 157;
constexpr std::uint8_t altEnd = 159;
constexpr std::uint8_t altDown = 160;
constexpr std::uint8_t altPageDown = 161;
constexpr std::uint8_t altInsert = 162;
constexpr std::uint8_t altDelete = 163;
constexpr std::uint8_t altTab = 165;
}  // namespace extendedCode

}  // namespace whirl
