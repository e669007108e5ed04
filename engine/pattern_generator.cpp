/*
 * Fills the arm table and base colour by scaling random draws from the one generator in Services.
 * Since the draws share that sequence, adding, dropping or reordering one changes every value
 * after it.
 */
#include "engine/pattern_generator.h"

#include "services/services.h"

namespace whirl {

namespace {
constexpr Single armScale = 7.0f;
constexpr Single colourBase = 1.0f;
constexpr Single lengthSpread = std::bit_cast<Single>(0x3E99999Au);  // 0.3
constexpr Single lengthFloor = std::bit_cast<Single>(0x3F333333u);   // 0.7
constexpr Single turnScale = std::bit_cast<Single>(0x42652EDFu);     // 57.295773
constexpr Single driftSize = std::bit_cast<Single>(0x3C23D70Au);     // 0.01
constexpr Single signScale = 2.0f;
constexpr Single zero = 0.0f;
}  // namespace

void seedGenerator(DrawingState&, Services& services) {
    seedRandom(services.random, static_cast<double>(secondsSinceMidnight(services.platform)));
}

void pickBaseColour(DrawingState& state, Services& services) {
    Extended draw = widen(randomSingle(services.random));
    // With lastArm 7 a draw of 0.5 gives 0.5 * 8 + 1 = 5; more arms leave a smaller range.
    state.baseColour =
        roundToInteger(draw * integerToReal(static_cast<Integer>(15 - state.lastArm)) + widen(colourBase));
}

void generatePattern(DrawingState& state, Services& services) {
    RandomState& random = services.random;
    // This is the highest arm index, not a count, hence the inclusive loop below. It must be set
    // before pickBaseColour, which reads it.
    state.lastArm = roundToInteger(widen(randomSingle(random)) * widen(armScale));
    pickBaseColour(state, services);
    allocateArms(state);
    for (int i = 0; i <= state.lastArm; ++i) {
        state.lengthFactor[i] = roundToSingle(widen(randomSingle(random)) * widen(lengthSpread) + widen(lengthFloor));
        state.turn[i] = roundToSingle(widen(randomSingle(random)) * widen(turnScale));
        state.drift[i] = roundToSingle(widen(randomSingle(random)) * widen(driftSize) + widen(driftSize));
        // The fourth draw picks the sign: 0.3 scales to 0.6, floors to 0 and negates the drift;
        // 0.7 floors to 1 and keeps it.
        if (compareReals(floorToWhole(widen(randomSingle(random)) * widen(signScale)), widen(zero)) == Order::equal)
            state.drift[i] = roundToSingle(widen(zero) - widen(state.drift[i]));
        checkArithmetic(state.lengthFactor[i], state.turn[i], state.drift[i]);
        // The erase values start bit-equal to the drawing ones, as erasePenRepeatsRecord compares
        // them exactly.
        state.eraseLengthFactor[i] = state.lengthFactor[i];
        state.eraseTurn[i] = state.turn[i];
    }
}

}  // namespace whirl
