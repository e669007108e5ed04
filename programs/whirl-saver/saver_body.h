#pragma once
// The screensaver's program: the pattern engine's frames without its instructions and keys.
//  - Starts at once with a random pattern, as Enter does, and takes a new one each time a frame
//    ends once the cycle's time has passed since the last.
//  - Draws in the mode chosen; in the cycling mode each new pattern comes in the next mode
//    (chain, scrolling trace, tip trace, chain, ...), starting with the chain.
//  - For the same clock its frames are the program's after Enter: the same random numbers are
//    drawn in the same order.
#include <cstdint>
#include <functional>

#include "engine/drawing_state.h"

namespace whirl {

struct Services;

enum class SaverMode { chain, trace, tip, cycle };

struct SaverSettings {
    Integer detail = 150;  // 10..500
    SaverMode mode = SaverMode::chain;
    int cycleSeconds = 30;
};

// Nanoseconds on a clock that never goes back, for the cycle.
using SteadyClock = std::function<std::int64_t()>;

// The program body for start-up; it ends only through an ending of the services.
[[noreturn]] void runSaver(DrawingState& state, Services& services, const SaverSettings& settings,
                           const SteadyClock& clock);

}  // namespace whirl
