#pragma once
// Pacing the drawing to a steady number of segments per second, against a monotonic clock.
//  - After n segments since the budget began, the drawing is held back until n / rate seconds
//    have passed since then. The rate is segmentsPerSecond times the pacer's speed (the
//    screensaver's --speed; 1 elsewhere). Each whole second's worth moves the budget's start on,
//    so that no count grows without end however long the drawing runs.
//  - A lead shorter than a millisecond is carried over, so that sleeps come in whole chunks.
//  - A drawing that has fallen more than maximumLag behind (after a prompt, a stopped process or
//    a slow stretch) starts a new budget instead of racing to catch up.
//  - A drawing ahead by more than the segments just counted take (and a carried-over lead):
//    sleeps were cut short, and are not made up: no sleep is longer than its step.
//  - The clock is read, and the drawing held back, only once per step: a picture's worth of
//    segments at 60 pictures a second (166 times the speed). The drawing then wakes once per
//    picture, and any stretch of seconds holds the rate to within a step.
#include <cstdint>

#include "services/clock_units.h"

namespace whirl {

constexpr std::int64_t segmentsPerSecond = 10000;
constexpr std::int64_t minimumSleep = nanosecondsPerMillisecond;
constexpr std::int64_t maximumLag = 100 * nanosecondsPerMillisecond;
constexpr std::int64_t picturesPerSecond = 60;
constexpr std::int64_t segmentsPerStep = segmentsPerSecond / picturesPerSecond;

struct SegmentPacer {
    std::int64_t speed = 1;  // 1 or more
    bool started = false;
    std::int64_t budgetStart = 0;   // nanoseconds on the monotonic clock
    std::int64_t segments = 0;      // drawn since budgetStart
    std::int64_t stepSegments = 0;  // drawn since the clock was last read
};

// Counts the segments of a pass. Returns the segments of the step that they complete, for
// paceDelay with the time; 0 while the step goes on.
std::int64_t completedStep(SegmentPacer& pacer, int segments);

// Counts the segments drawn by the time now; returns how many nanoseconds to sleep (0: none).
std::int64_t paceDelay(SegmentPacer& pacer, std::int64_t segments, std::int64_t now);

}  // namespace whirl
