#pragma once
// How often the bindings that run as a host process look at their events and show the picture.
//  - Outside the frame loop's pacing (the line editor, discarding keys) an event pump looks at
//    the clock and does its work at most once every pumpInterval.
//  - A pump shows the picture again when it is presentInterval old: 60 pictures a second.
//  - A key wait sleeps at most waitTimeoutMilliseconds at a time, so that it sees a signal soon.
#include <cstdint>

#include "platform/host/segment_pacing.h"

namespace whirl {

inline constexpr std::int64_t pumpInterval = 2 * nanosecondsPerMillisecond;
inline constexpr std::int64_t presentInterval = nanosecondsPerSecond / picturesPerSecond;
inline constexpr int waitTimeoutMilliseconds = 50;
inline constexpr std::int64_t waitTimeout = waitTimeoutMilliseconds * nanosecondsPerMillisecond;

}  // namespace whirl
