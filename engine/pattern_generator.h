#pragma once
// Random patterns. The number and order of draws is fixed, so one seed gives one sequence of
// patterns: a pattern takes 2 + 4 x (lastArm + 1) numbers.
#include "engine/drawing_state.h"

namespace whirl {

struct Services;

// Seeds the generator once from the time of day.
void seedGenerator(DrawingState& state, Services& services);

// New lastArm, base colour and arm table; the caller has released the previous arrays.
void generatePattern(DrawingState& state, Services& services);

// baseColour in 1..16 - lastArm.
void pickBaseColour(DrawingState& state, Services& services);

}  // namespace whirl
