#pragma once
// The user's side: the instruction lines and the four key commands.
//   Esc ends the program, Enter makes a new random pattern, Space asks for the detail level
//   (10..500), Tab cycles the display mode. Any other key string is consumed and ignored.
#include <optional>

#include "engine/drawing_state.h"
#include "engine/frame_loop.h"

namespace whirl {

struct Services;

void showInstructions(Services& services);

// Polls one key and acts on it; returns the control entry a command transfers to, or nothing.
std::optional<ControlEntry> handleKey(DrawingState& state, Services& services);

void promptDetail(DrawingState& state, Services& services);

}  // namespace whirl
