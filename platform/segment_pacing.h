#pragma once
// Pacing the drawing to a steady number of segments per second, against a monotonic clock.
//  - After n segments since the budget began, the drawing is held back until n / rate seconds
//    have passed since then.
//  - A lead shorter than a millisecond is carried over, so that sleeps come in whole chunks.
//  - A drawing that has fallen more than maximumLag behind (after a prompt, a stopped process or
//    a slow stretch) starts a new budget instead of racing to catch up.
#include <cstdint>

namespace whirl {

constexpr std::int64_t segmentsPerSecond = 10000;
constexpr std::int64_t nanosecondsPerSecond = 1000000000;
constexpr std::int64_t minimumSleep = 1000000;  // 1 ms
constexpr std::int64_t maximumLag = 100000000;  // 100 ms

struct SegmentPacer {
    bool started = false;
    std::int64_t budgetStart = 0;  // nanoseconds on the monotonic clock
    std::int64_t segments = 0;     // drawn since budgetStart
};

// Counts the segments drawn by the time now; returns how many nanoseconds to sleep (0: none).
std::int64_t paceDelay(SegmentPacer& pacer, int segments, std::int64_t now);

}  // namespace whirl
