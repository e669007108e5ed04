#pragma once
// The local time of day from the system's real-time clock, for the bindings that have one.
// A leap second (seconds 60) reads as 59, so that the seconds stay within 0..59.
#include "services/platform.h"

namespace whirl {

TimeOfDay localTimeOfDay();

}  // namespace whirl
