#pragma once
// Text on the graphics screen at the text cursor, in the 80 x 29 text window.
//  - putCharacter wraps from the pending column 81 to the next row; newLine on row 29 scrolls
//    rows 2..29 (with whatever graphics they hold) up by one row; row 30 is never touched.
//  - Fitting rule of the print operations: an item longer than the columns left in the row, when
//    the column is not 1, starts on a new row first. An empty item always fits.
//  - With standard output redirected, characters are written as bytes and nothing is painted.
#include <cstdint>
#include <string_view>

#include "services/numeric.h"

namespace whirl {

struct Services;
struct Screen;

void putCharacter(Services& services, std::uint8_t code);
// Character by character, without the fitting rule: the text never moves to a new row as a whole.
void writeText(Services& services, std::string_view text);
void newLine(Services& services);
void scrollTextWindow(Screen& screen);

void printLine(Services& services, std::string_view text);
void printText(Services& services, std::string_view text);
// The value in list format: a blank or "-", the digits, one trailing blank; then a line end.
void printInteger(Services& services, Integer value);

void switchKeyLine(Screen& screen);
void soundBell(Services& services);

}  // namespace whirl
