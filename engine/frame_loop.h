#pragma once
// The start-up sequence and the endless frame loop.
//  - A frame: both pens at frameOrigin, stepsPerFrame passes over the arms, the keyboard polled
//    after every pass, then the frame end (drift and trace point).
//  - A key command abandons the frame in progress and re-enters the loop at one of the control
//    entries below; the loop itself never returns.
#include "engine/drawing_state.h"

namespace whirl {

struct Services;

enum class ControlEntry {
    startNewPattern,  // clear, new random pattern, then restartDisplay
    restartDisplay,   // trace counters to zero, clear, then beginFrame
    beginFrame,       // a new frame, nothing cleared
};

// The program body that start-up continues with: every variable of the engine starts at zero
// (the per-arm arrays not allocated), then run.
[[noreturn]] void startEngine(DrawingState& state, Services& services);

[[noreturn]] void run(DrawingState& state, Services& services);

// The steps of a control entry that come before its frame: startNewPattern clears the screen and
// makes a new pattern (the caller has released the arrays), then restartDisplay zeroes the trace
// counters and clears again; beginFrame has none.
void enterControl(DrawingState& state, Services& services, ControlEntry entry);

// Sets both pens to frameOrigin and computes stepsPerFrame from detail and lastArm.
void beginFrame(DrawingState& state);

// One frame from beginFrame on; returns where the loop goes next (beginFrame once completed).
ControlEntry runFrame(DrawingState& state, Services& services);

// Draws the segment of arm armIndex in pass stepIndex (in mode 0) and advances both pens.
void drawSegment(DrawingState& state, Services& services, Integer stepIndex, Integer armIndex);

// Whether the erase pen of a frame just begun walks the path recorded in the previous frame: that
// frame walked all its segments, with the same lastArm and passes, and drew with turns and length
// factors bit-equal to eraseTurn and eraseLengthFactor. runFrame then takes the erase pen from the
// record; otherwise it computes it.
bool erasePenRepeatsRecord(const DrawingState& state);

}  // namespace whirl
