/*
 * Turns a polled key into a change of the drawing state plus the control entry that makes it
 * visible. handleKey alters the state first and leaves clearing and redrawing to the frame loop,
 * so an empty result lets the current frame go on.
 */
#include "engine/key_commands.h"

#include "engine/pattern_generator.h"
#include "services/console.h"
#include "services/lifecycle.h"
#include "services/line_input.h"
#include "services/services.h"

namespace whirl {

namespace {
constexpr KeyString escKey = KeyString::character(characterCode::esc);
constexpr KeyString enterKey = KeyString::character(characterCode::enter);
constexpr KeyString spaceKey = KeyString::character(characterCode::space);
constexpr KeyString tabKey = KeyString::character(characterCode::tab);
}  // namespace

void showInstructions(Services& services) {
    printLine(services, "Press [Esc] to exit");
    printLine(services, "Press [Enter] to change");
    printLine(services, "Press [Space] to set detail");
    printLine(services, "Press [Tab] to set mode");
    printLine(services, "");
    printLine(services, "Press [Enter] now to begin");
}

std::optional<ControlEntry> handleKey(DrawingState& state, Services& services) {
    state.key = pollKey(services);
    if (state.key.empty()) return std::nullopt;
    if (state.key == escKey) endProgram(services);
    if (state.key == enterKey) {
        // Must come before the transfer, because generatePattern allocates new arrays and relies
        // on the old ones being gone.
        releaseArms(state);
        return ControlEntry::startNewPattern;
    }
    if (state.key == spaceKey) {
        promptDetail(state, services);
        return ControlEntry::restartDisplay;
    }
    if (state.key == tabKey) {
        state.traceMode = nextTraceMode(state.traceMode);
        // Takes one number from the shared generator, so a Tab shifts the draws the next pattern
        // gets; lastArm and the arm table stay.
        pickBaseColour(state, services);
        return ControlEntry::restartDisplay;
    }
    return std::nullopt;
}

void promptDetail(DrawingState& state, Services& services) {
    printText(services, "Current detail:");
    printInteger(services, state.detail);
    state.detail = inputInteger(services, "    New detail:");
    // An answer out of range is clamped, not asked again: 3 becomes 10, 900 becomes 500.
    if (state.detail < lowestDetail) state.detail = lowestDetail;
    if (state.detail > highestDetail) state.detail = highestDetail;
}

}  // namespace whirl
