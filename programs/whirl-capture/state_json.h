#pragma once
// The program's state as one JSON object, keys in a fixed order; every single as the 8 upper-case
// hexadecimal digits of its bits, in a string.
#include <string>

namespace whirl {

struct Services;
struct DrawingState;

std::string stateJson(const Services& services, const DrawingState& state, long framesCompleted);

}  // namespace whirl
