#pragma once
// The prompted input of one Integer: the prompt, "?" and a blank, a line editor on the screen,
// the number conversion, and "Redo from start" until a line converts.
#include <string_view>

#include "services/numeric.h"

namespace whirl {

struct Services;

Integer inputInteger(Services& services, std::string_view prompt);

}  // namespace whirl
