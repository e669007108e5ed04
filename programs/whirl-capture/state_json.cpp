/*
 * Builds the JSON text by appending one piece after another, with small helpers for the bits of a
 * single, an arm array, a pen and the ending. Nothing is escaped, which works because the values
 * are numbers, hexadecimal digits, true or false and fixed words. The state is only read.
 */
#include "programs/whirl-capture/state_json.h"

#include <bit>
#include <cstdint>
#include <cstdio>

#include "engine/drawing_state.h"
#include "services/services.h"

namespace whirl {

namespace {

// Bits instead of a decimal text keep the exact value, so even 0 and -0 can be told apart; an IEEE
// 1.0 gives "3F800000". The quotes are part of the result.
std::string hexBits(Single value) {
    // Eight digits and the terminating zero; %08X keeps the leading zeros.
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(std::bit_cast<std::uint32_t>(value)));
    return std::string("\"") + digits + "\"";
}

// An arm array has lastArm + 1 entries; an array not allocated (an ending between release and
// allocation) is written empty.
std::string armArray(const std::unique_ptr<Single[]>& values, Integer lastArm) {
    std::string text = "[";
    if (values) {
        // lastArm is an index, not a count: 2 gives three values. The second bound keeps the loop
        // within maximumArms if lastArm is larger, and a negative lastArm gives [].
        for (int arm = 0; arm <= lastArm && arm < maximumArms; ++arm) {
            if (arm > 0) text += ", ";
            text += hexBits(values[arm]);
        }
    }
    return text + "]";
}

std::string pen(const Pen& value) {
    return "{\"x\": " + hexBits(value.x) + ", \"y\": " + hexBits(value.y) + ", \"heading\": " + hexBits(value.heading) +
           ", \"length\": " + hexBits(value.length) + "}";
}

// Returns the bare word, which the caller puts in quotes. An error carries its number:
// pendingError 5 gives "error 5".
std::string ending(const LifecycleState& lifecycle) {
    switch (lifecycle.ending) {
        case Ending::none: return "none";
        case Ending::esc: return "esc";
        case Ending::error: return "error " + std::to_string(lifecycle.pendingError);
        case Ending::breakExit: return "break";
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return "none";
}

}  // namespace

std::string stateJson(const Services& services, const DrawingState& state, long framesCompleted) {
    auto number = [](long value) { return std::to_string(value); };
    std::string text = "{\n";
    text += "  \"framesCompleted\": " + number(framesCompleted) + ",\n";
    text += "  \"detail\": " + number(state.detail) + ", \"lastArm\": " + number(state.lastArm) +
            ", \"baseColour\": " + number(state.baseColour) + ", \"stepsPerFrame\": " + number(state.stepsPerFrame) +
            ",\n";
    // The mode is written as its number, so renumbering the enumerators changes the output.
    text += "  \"traceMode\": " + number(static_cast<Integer>(state.traceMode)) +
            ", \"traceTick\": " + number(state.traceTick) + ", \"traceBand\": " + number(state.traceBand) + ",\n";
    // The five arrays share lastArm, so those that are allocated come out equally long.
    text += "  \"lengthFactor\": " + armArray(state.lengthFactor, state.lastArm) + ",\n";
    text += "  \"turn\": " + armArray(state.turn, state.lastArm) + ",\n";
    text += "  \"drift\": " + armArray(state.drift, state.lastArm) + ",\n";
    text += "  \"eraseLengthFactor\": " + armArray(state.eraseLengthFactor, state.lastArm) + ",\n";
    text += "  \"eraseTurn\": " + armArray(state.eraseTurn, state.lastArm) + ",\n";
    text += "  \"drawPen\": " + pen(state.drawPen) + ",\n";
    text += "  \"erasePen\": " + pen(state.erasePen) + ",\n";
    text += "  \"randomState\": " + number(static_cast<long>(services.random.value)) + ",\n";
    text += "  \"textCursor\": {\"row\": " + number(services.screen.textCursor.row) +
            ", \"column\": " + number(services.screen.textCursor.column) + "},\n";
    text += std::string("  \"keyLabelLine\": ") + (services.screen.keyLabelLine ? "true" : "false") + ",\n";
    // The last entry: it has no comma, and one added after it needs a comma here.
    text += "  \"ending\": \"" + ending(services.lifecycle) + "\"\n";
    text += "}\n";
    return text;
}

}  // namespace whirl
