/*
 * Runs the pattern engine for ever as a screensaver. Each pass enters the engine at the entry that
 * the previous frame returned, and a new pattern is forced by replacing that entry once the
 * cycle's time is over. The drawing state carries detail and trace mode from one pattern to the
 * next.
 */
#include "programs/whirl-saver/saver_body.h"

#include "engine/frame_loop.h"
#include "engine/pattern_generator.h"
#include "services/clock_units.h"
#include "services/services.h"

namespace whirl {

namespace {
TraceMode firstMode(SaverMode mode) {
    switch (mode) {
        case SaverMode::trace: return TraceMode::scrolling;
        case SaverMode::tip: return TraceMode::tip;
        case SaverMode::chain:
        case SaverMode::cycle: break;
    }
    return TraceMode::chain;
}
}  // namespace

void runSaver(DrawingState& state, Services& services, const SaverSettings& settings, const SteadyClock& clock) {
    state = DrawingState{};
    openScreen(services.screen, services.platform);
    seedGenerator(state, services);
    state.detail = settings.detail;
    state.traceMode = firstMode(settings.mode);
    // Computed in 64 bits: even the default 30 s is 30,000,000,000 ns, too much for 32.
    const std::int64_t cycle = std::int64_t{settings.cycleSeconds} * nanosecondsPerSecond;

    ControlEntry entry = ControlEntry::startNewPattern;
    std::int64_t patternMade = clock();
    for (;;) {
        enterControl(state, services, entry);
        entry = runFrame(state, services);
        // The time is looked at only when a frame asks for the next one, so another entry the
        // engine returns is passed on untouched.
        if (entry == ControlEntry::beginFrame && clock() - patternMade >= cycle) {
            if (settings.mode == SaverMode::cycle) state.traceMode = nextTraceMode(state.traceMode);
            releaseArms(state);
            entry = ControlEntry::startNewPattern;
            patternMade = clock();
        }
    }
}

}  // namespace whirl
