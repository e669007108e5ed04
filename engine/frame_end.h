#pragma once
// The end of a completed frame: every turn drifts (the old value kept for the erase pen), and in
// the trace modes one point is plotted from the chain's tip.
//  - Mode 1: the column is the tip's x, the row advances one pixel every 15 frames within bands
//    of 32 rows; after band 15 (below the screen) the screen is cleared and band 0 begins again.
//  - Mode 2: the point is the tip itself; nothing is ever cleared by the mode.
#include "engine/drawing_state.h"

namespace whirl {

struct Services;

constexpr int ticksPerBand = 480;
constexpr int lastBand = 15;

void finishFrame(DrawingState& state, Services& services);

}  // namespace whirl
