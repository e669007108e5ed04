/*
 * Readies the turns for the next frame, then plots the trace point from drawPen, so it must run
 * after the frame's last segment has moved that pen.
 */
#include "engine/frame_end.h"

#include "services/services.h"

namespace whirl {

namespace {
constexpr Extended ticksPerRow = widenWhole(15);
constexpr Integer bandHeight = 32;
}  // namespace

void finishFrame(DrawingState& state, Services& services) {
    for (int i = 0; i <= state.lastArm; ++i) {
        state.eraseTurn[i] = state.turn[i];
        state.turn[i] = roundToSingle(widen(state.turn[i]) + widen(state.drift[i]));
        checkArithmetic(state.turn[i]);
    }

    if (state.traceMode == TraceMode::scrolling) {
        ++state.traceTick;
        // traceTick is reset last because the tests before it need the overflowed value: tick 481
        // enters the next band and becomes 0.
        if (state.traceTick > ticksPerBand) ++state.traceBand;
        if (state.traceTick > ticksPerBand && state.traceBand > lastBand) clearScreen(services.screen);
        if (state.traceBand > lastBand) state.traceBand = 0;
        if (state.traceTick > ticksPerBand) state.traceTick = 0;
        // Tick 45 in band 2 gives 45 / 15 + 2 * 32, row 67.
        Single row = roundToSingle(integerToReal(state.traceTick) / ticksPerRow +
                                   integerToReal(static_cast<Integer>(state.traceBand * bandHeight)));
        checkArithmetic(row);
        setPixel(services.screen, state.drawPen.x, row, state.baseColour);
    } else if (state.traceMode == TraceMode::tip) {
        setPixel(services.screen, state.drawPen.x, state.drawPen.y, state.baseColour);
    }
}

}  // namespace whirl
