#pragma once
// The monotonic clock and the sleeps of the bindings that run as a host process.
#include <cstdint>

#include "platform/host/segment_pacing.h"

namespace whirl {

// Nanoseconds on the monotonic clock.
std::int64_t monotonicNow();

// An end signal (break checking) ends the sleep early; any other (a resize, say) leaves it as
// long as it was, so that a storm of them neither hurries the drawing nor adds to a later sleep.
void sleepFor(std::int64_t nanoseconds);

// Counts a pass's segments and, when they complete a step, sleeps off the step's lead.
// Returns whether a step ended.
bool sleepThroughStep(SegmentPacer& pacer, int segments);

}  // namespace whirl
