#include "platform/host/segment_pacing.h"

namespace whirl {

std::int64_t completedStep(SegmentPacer& pacer, int segments) {
    pacer.stepSegments += segments > 0 ? segments : 0;
    // The whole count is handed over, overshoot included: at speed 1, passes of 100 and 100 return
    // 0, then 200.
    if (pacer.stepSegments < segmentsPerStep * pacer.speed) return 0;
    const std::int64_t step = pacer.stepSegments;
    pacer.stepSegments = 0;
    return step;
}

std::int64_t paceDelay(SegmentPacer& pacer, std::int64_t segments, std::int64_t now) {
    if (!pacer.started) {
        pacer.started = true;
        pacer.budgetStart = now;
        pacer.segments = 0;
    }
    const std::int64_t counted = segments > 0 ? segments : 0;
    pacer.segments += counted;
    const std::int64_t rate = segmentsPerSecond * pacer.speed;
    const std::int64_t seconds = pacer.segments / rate;
    pacer.budgetStart += seconds * nanosecondsPerSecond;
    pacer.segments -= seconds * rate;
    const std::int64_t due = pacer.budgetStart + pacer.segments * nanosecondsPerSecond / rate;
    std::int64_t lead = due - now;
    if (lead < -maximumLag) {
        pacer.budgetStart = now;
        pacer.segments = 0;
        return 0;
    }
    // More than these segments' own time (and a carried-over lead) is sleep that was cut short:
    // it is not made up, so that no sleep is longer than its step.
    const std::int64_t longest =
        counted / rate * nanosecondsPerSecond + counted % rate * nanosecondsPerSecond / rate + minimumSleep;
    if (lead > longest) {
        pacer.budgetStart -= lead - longest;
        lead = longest;
    }
    return lead >= minimumSleep ? lead : 0;
}

}  // namespace whirl
