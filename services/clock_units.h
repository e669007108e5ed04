#pragma once
// The monotonic clocks' unit, the nanosecond, in the larger units that pacing, waits and the
// screensaver's cycle are counted in.
#include <cstdint>

namespace whirl {

inline constexpr std::int64_t nanosecondsPerMillisecond = 1000000;
inline constexpr std::int64_t nanosecondsPerSecond = 1000 * nanosecondsPerMillisecond;

}  // namespace whirl
