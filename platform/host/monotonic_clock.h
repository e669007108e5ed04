#pragma once
// The monotonic clock and the sleeps of the bindings that run as a host process.
#include <cstdint>

#include "platform/host/segment_pacing.h"

namespace whirl {

// Nanoseconds on the monotonic clock.
std::int64_t monotonicNow();

// An interrupting signal ends the sleep early; the next pace makes up for it.
void sleepFor(std::int64_t nanoseconds);

// Counts a pass's segments and, when they complete a step, sleeps off the step's lead.
// Returns whether a step ended.
bool sleepThroughStep(SegmentPacer& pacer, int segments);

}  // namespace whirl
