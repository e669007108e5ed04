#pragma once
// The frames that the benchmarks draw, and the bare loop that bounds the worst case from below.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/drawing_state.h"
#include "engine/frame_loop.h"
#include "platform/memory_display.h"
#include "services/services.h"

namespace whirl::bench {

enum class FrameKind {
    worstCase,  // detail 500, five arms: 250 passes, 1,250 segments, mode 0
    traceMode,  // the same pattern in mode 2: the pens walk, one point is plotted
    startUp,    // the start-up pattern: detail 150, two arms, 131 passes
};

inline constexpr const char* worstCaseFrameName = "frame/worstCase";
inline constexpr const char* bareFrameName = "frame/bareLowerBound";
inline constexpr const char* ratioToBareName = "frame/worstCaseOverBare";

// A drawing state and its services, set up as if one frame of the pattern had completed, so that
// the erase pen retraces a slightly different chain.
struct FrameRun {
    explicit FrameRun(FrameKind kind);
    FrameRun(const FrameRun&) = delete;
    FrameRun& operator=(const FrameRun&) = delete;

    // Undoes the drift of the frame end, so that every frame draws the same picture.
    void restoreTurns();
    int segmentsPerFrame() const;

    FrameKind kind;
    MemoryDisplay display;
    std::unique_ptr<Services> services = std::make_unique<Services>(display);
    DrawingState state;
    std::array<Single, maximumArms> turn{};
    std::array<Single, maximumArms> eraseTurn{};
};

// Only what a frame cannot avoid: per pen and segment one reduction and one fsincos in Extended,
// the end point rounded to singles, and the pixels of both lines written into a plain array. No
// fault checks, no clipping (a line with an end off the screen is skipped and counted), no calls
// through the platform, no key polls.
class BareFrame {
public:
    explicit BareFrame(const FrameRun& run);
    void draw();
    // Draws once into a cleared array and compares it with what runFrame paints.
    bool paintsLikeRunFrame();

    long skippedLines = 0;

private:
    FrameKind kind;
    Integer passes;
    Integer lastArm;
    Integer baseColour;
    std::array<Single, maximumArms> lengthFactor{}, turn{}, eraseLengthFactor{}, eraseTurn{};
    std::unique_ptr<std::uint8_t[]> pixels;
};

}  // namespace whirl::bench
