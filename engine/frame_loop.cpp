#include "engine/frame_loop.h"

#include "engine/frame_end.h"
#include "engine/key_commands.h"
#include "engine/pattern_generator.h"
#include "services/platform.h"
#include "services/services.h"

namespace whirl {

namespace {
constexpr Single startLengthFactor = std::bit_cast<Single>(0x3F7D70A4u);  // 0.99
constexpr Single startTurn = std::bit_cast<Single>(0x40060A93u);          // 2.0943954
constexpr Single startDrift = std::bit_cast<Single>(0x3A83126Fu);         // 0.001
constexpr Single hubRadius = 4.0f;
constexpr Integer hubColour = 1;
constexpr Integer eraseColour = 0;

struct EndPoint {
    Single x;
    Single y;
};

EndPoint endPointOf(const Pen& pen) {
    SineCosine direction = sineAndCosine(pen.heading);
    EndPoint end{roundToSingle(widen(pen.x) + direction.sine * widen(pen.length)),
                 roundToSingle(widen(pen.y) + direction.cosine * widen(pen.length))};
    checkArithmetic(end.x, end.y);
    return end;
}

void advance(Pen& pen, EndPoint end, Single turn, Single lengthFactor) {
    pen.x = end.x;
    pen.y = end.y;
    pen.heading = roundToSingle(widen(turn) + widen(pen.heading));
    pen.length = roundToSingle(widen(lengthFactor) * widen(pen.length));
    checkArithmetic(pen.heading, pen.length);
}
}  // namespace

void beginFrame(DrawingState& state) {
    state.drawPen = frameOrigin;
    state.erasePen = state.drawPen;
    state.stepsPerFrame = roundToInteger(integerToReal(state.detail) * (1.0L - integerToReal(state.lastArm) / 8.0L));
}

void drawSegment(DrawingState& state, Services& services, Integer stepIndex, Integer armIndex) {
    // Each end point is computed once: the drawn end and the next start are the same singles.
    EndPoint eraseEnd = endPointOf(state.erasePen);
    EndPoint drawEnd = endPointOf(state.drawPen);
    if (state.traceMode == 0) {
        if (stepIndex == 1 && armIndex == 0) {
            drawCircle(services.screen, drawEnd.x, drawEnd.y, hubRadius, hubColour);
        } else {
            drawLine(services.screen, state.erasePen.x, state.erasePen.y, eraseEnd.x, eraseEnd.y, eraseColour);
            drawLine(services.screen, state.drawPen.x, state.drawPen.y, drawEnd.x, drawEnd.y,
                     static_cast<Integer>(state.baseColour + armIndex));
        }
    }
    advance(state.drawPen, drawEnd, state.turn[armIndex], state.lengthFactor[armIndex]);
    advance(state.erasePen, eraseEnd, state.eraseTurn[armIndex], state.eraseLengthFactor[armIndex]);
}

ControlEntry runFrame(DrawingState& state, Services& services) {
    beginFrame(state);
    const Integer passes = state.stepsPerFrame;
    for (int step = 1; step <= passes; ++step) {
        state.stepIndex = static_cast<Integer>(step);
        const Integer lastArm = state.lastArm;
        for (int arm = 0; arm <= lastArm; ++arm) {
            state.armIndex = static_cast<Integer>(arm);
            drawSegment(state, services, state.stepIndex, state.armIndex);
        }
        services.platform.pace(lastArm + 1);
        if (auto transfer = handleKey(state, services)) return *transfer;
    }
    finishFrame(state, services);
    services.platform.frameCompleted();
    return ControlEntry::beginFrame;
}

void startEngine(DrawingState& state, Services& services) {
    state = DrawingState{};
    run(state, services);
}

void run(DrawingState& state, Services& services) {
    openScreen(services.screen, services.platform);
    seedGenerator(state, services);
    state.detail = 150;
    state.lastArm = 1;
    state.baseColour = 4;
    allocateArms(state);
    for (int i = 0; i <= state.lastArm; ++i) {
        state.lengthFactor[i] = startLengthFactor;
        state.turn[i] = startTurn;
        state.drift[i] = startDrift;
        state.eraseLengthFactor[i] = state.lengthFactor[i];
        state.eraseTurn[i] = state.turn[i];
    }
    showInstructions(services);

    ControlEntry entry = ControlEntry::beginFrame;
    for (;;) {
        if (entry == ControlEntry::startNewPattern) {
            clearScreen(services.screen);
            generatePattern(state, services);
            entry = ControlEntry::restartDisplay;
        }
        if (entry == ControlEntry::restartDisplay) {
            state.traceTick = 0;
            state.traceBand = 0;
            clearScreen(services.screen);
        }
        entry = runFrame(state, services);
    }
}

}  // namespace whirl
