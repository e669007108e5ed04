#pragma once
// How often the bindings that run as a host process look at their events and show the picture.
//  - The frame loop paces every pass and pumps after it: that pump does its work, and shows the
//    picture, only once the pacing has finished a step (a step that ended stays ended until a
//    pump), without reading the clock in between.
//  - Any other pump (the line editor, discarding keys) looks at the clock and does its work at
//    most once every pumpInterval. A wait for keys counts as a pump.
//  - A pump shows the picture again when it is presentInterval old: 60 pictures a second.
//  - A key wait that looks at its events by the clock (the screensaver's; the window's where it
//    has no descriptor for them) sleeps at most waitTimeoutMilliseconds at a time.
#include <cstdint>
#include <optional>

#include "platform/host/segment_pacing.h"

namespace whirl {

inline constexpr std::int64_t pumpInterval = 2 * nanosecondsPerMillisecond;
inline constexpr std::int64_t presentInterval = nanosecondsPerSecond / picturesPerSecond;
inline constexpr int waitTimeoutMilliseconds = 50;
inline constexpr std::int64_t waitTimeout = waitTimeoutMilliseconds * nanosecondsPerMillisecond;

// A pump that does its work: when, and whether a step of the pacing ended since the last one.
struct PumpTurn {
    std::int64_t now = 0;
    bool stepEnded = false;
};

class PumpGate {
public:
    // A pass was paced; `endedAStep` when it finished a step.
    void paced(bool endedAStep) {
        pacedSincePump = true;
        stepEnded = stepEnded || endedAStep;
    }
    // Whether the pump asking now does its work; `clock` gives the time, asked only when needed.
    template <typename Clock>
    std::optional<PumpTurn> turn(Clock&& clock) {
        const bool paced = pacedSincePump, ended = stepEnded;
        pacedSincePump = stepEnded = false;
        if (paced && !ended) return std::nullopt;
        const std::int64_t now = clock();
        if (!paced && now - lastPump < pumpInterval) return std::nullopt;
        lastPump = now;
        return PumpTurn{now, ended};
    }
    // A wait for keys looked at the events up to `now`.
    void waited(std::int64_t now) { lastPump = now; }

private:
    bool pacedSincePump = false;
    bool stepEnded = false;
    std::int64_t lastPump = 0;
};

}  // namespace whirl
