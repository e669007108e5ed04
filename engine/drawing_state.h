#pragma once
// The one record of the pattern engine: the pattern, the two pens and the display mode.
#include <array>
#include <bit>
#include <cstdint>
#include <memory>

#include "services/keyboard.h"
#include "services/numeric.h"

namespace whirl {

// A pen's segment runs from (x, y) to (x + sin(heading) * length, y + cos(heading) * length):
// heading 0 points down the screen, pi/2 to the right.
struct Pen {
    Single x = 0;
    Single y = 0;
    Single heading = 0;
    Single length = 0;
};

// Both pens start every frame here; the first segment ends at pixel (320, 240).
inline constexpr Pen frameOrigin{220.0f, 240.0f, std::bit_cast<Single>(0x3FC90FDCu), 100.0f};

constexpr int maximumArms = 8;
// The detail levels that the prompt and the screensaver's options accept.
constexpr Integer lowestDetail = 10;
constexpr Integer highestDetail = 500;

// What a frame shows: the chain of arms, or only one point a frame from the chain's tip, in rows
// that scroll down the screen band by band or where the tip itself stands. Tab takes the next.
enum class TraceMode : Integer { chain, scrolling, tip };
constexpr TraceMode lastTraceMode = TraceMode::tip;
constexpr TraceMode nextTraceMode(TraceMode mode) {
    return mode == lastTraceMode ? TraceMode::chain : static_cast<TraceMode>(static_cast<Integer>(mode) + 1);
}
// The most segments a frame can have: detail 500 with five arms, 250 passes.
constexpr int maximumSegmentsPerFrame = 1250;

// The draw pen after every segment of the latest frame, in order, and what that frame drew with.
// The next frame's erase pen, given the same arms, passes, turns and factors (bit for bit), walks
// exactly the same path, so it is taken from here instead of being computed again; and a draw pen
// with the same factors has the same lengths, which only the turns' drift leaves alone.
struct ChainRecord {
    std::array<Pen, maximumSegmentsPerFrame> pens{};
    bool complete = false;  // every segment of the recorded frame was walked
    Integer lastArm = 0;
    Integer passes = 0;
    std::array<std::uint32_t, maximumArms> turnBits{};
    std::array<std::uint32_t, maximumArms> lengthFactorBits{};
};

struct DrawingState {
    Integer detail = 0;
    Integer lastArm = 0;
    Integer baseColour = 0;

    // The arm table: lastArm + 1 entries each, allocated afresh for every pattern.
    std::unique_ptr<Single[]> lengthFactor;
    std::unique_ptr<Single[]> turn;
    std::unique_ptr<Single[]> drift;
    std::unique_ptr<Single[]> eraseLengthFactor;
    std::unique_ptr<Single[]> eraseTurn;

    Pen drawPen;
    Pen erasePen;
    Integer stepsPerFrame = 0;
    TraceMode traceMode = TraceMode::chain;
    Integer traceTick = 0;
    Integer traceBand = 0;
    Integer stepIndex = 0;
    Integer armIndex = 0;
    KeyString key;

    // Part of the record itself, so that it is allocated once with it and never in the loop.
    ChainRecord chainRecord;
};

// Allocates the five arrays with lastArm + 1 entries; "Out of memory" when that fails.
void allocateArms(DrawingState& state);
void releaseArms(DrawingState& state);

}  // namespace whirl
