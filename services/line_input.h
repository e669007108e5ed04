#pragma once
// The prompted input of one Integer: the prompt, "?" and a blank, a line editor on the screen,
// the number conversion, and "Redo from start" until a line converts.
//  - A syntax fault: a line end, "Redo from start", a line end, and the prompt again.
//  - A value fault: a line end, its message ("Overflow", "Type mismatch"), a line end, then as a
//    syntax fault. The value returned is that of the first line that converts.
//  - Ctrl+C or Ctrl+Break end the program through the break exit; with redirected standard input
//    its end raises "Input past end of file".
#include <string_view>

#include "services/numeric.h"

namespace whirl {

struct Services;

Integer inputInteger(Services& services, std::string_view prompt);

}  // namespace whirl
