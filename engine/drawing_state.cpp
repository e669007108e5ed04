/*
 * Gives a pattern its five arm arrays, each sized from lastArm, which must therefore be set before
 * allocateArms runs.
 */
#include "engine/drawing_state.h"

#include <new>

namespace whirl {

namespace {
std::unique_ptr<Single[]> allocateArray(std::size_t entries) {
    // The trailing () zeroes the entries, and nothrow makes a failed allocation return null, so
    // that it surfaces as the program's own RunTimeError.
    std::unique_ptr<Single[]> array(new (std::nothrow) Single[entries]());
    if (!array) throw RunTimeError(outOfMemory);
    return array;
}
}  // namespace

void allocateArms(DrawingState& state) {
    const auto entries = static_cast<std::size_t>(state.lastArm) + 1;
    state.lengthFactor = allocateArray(entries);
    state.turn = allocateArray(entries);
    state.drift = allocateArray(entries);
    state.eraseLengthFactor = allocateArray(entries);
    state.eraseTurn = allocateArray(entries);
}

void releaseArms(DrawingState& state) {
    state.lengthFactor.reset();
    state.turn.reset();
    state.drift.reset();
    state.eraseLengthFactor.reset();
    state.eraseTurn.reset();
}

}  // namespace whirl
