/*
 * Paces steps by the monotonic clock, which setting the system's time does not move, and sleeps
 * for what remains of each.
 */
#include "platform/host/monotonic_clock.h"

#include <ctime>

namespace whirl {

std::int64_t monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}

void sleepFor(std::int64_t nanoseconds) {
    timespec delay{static_cast<time_t>(nanoseconds / nanosecondsPerSecond),
                   static_cast<long>(nanoseconds % nanosecondsPerSecond)};
    nanosleep(&delay, nullptr);
}

bool sleepThroughStep(SegmentPacer& pacer, int segments) {
    const std::int64_t step = completedStep(pacer, segments);
    if (step == 0) return false;
    const std::int64_t delay = paceDelay(pacer, step, monotonicNow());
    // A delay of zero or less means no sleep, but the step still counts as ended.
    if (delay > 0) sleepFor(delay);
    return true;
}

}  // namespace whirl
