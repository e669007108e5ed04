/*
 * Paces completed steps of segments by sleeping on the monotonic clock, which setting the system's
 * time of day does not move.
 */
#include "platform/host/monotonic_clock.h"

#include <cerrno>
#include <ctime>

#include "platform/host/break_checking.h"

namespace whirl {

std::int64_t monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}

void sleepFor(std::int64_t nanoseconds) {
    const std::int64_t until = monotonicNow() + nanoseconds;
    const timespec deadline{static_cast<time_t>(until / nanosecondsPerSecond),
                            static_cast<long>(until % nanosecondsPerSecond)};
    // The deadline is absolute, so resuming after an unrelated signal does not lengthen the sleep;
    // an end signal cuts it short.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR && !endWasRequested()) {}
}

bool sleepThroughStep(SegmentPacer& pacer, int segments) {
    const std::int64_t step = completedStep(pacer, segments);
    if (step == 0) return false;
    const std::int64_t delay = paceDelay(pacer, step, monotonicNow());
    if (delay > 0) sleepFor(delay);
    // True means a step was completed, even when no delay was left to sleep.
    return true;
}

}  // namespace whirl
