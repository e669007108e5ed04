#pragma once
// The frames that the benchmarks draw, and the bare loop that bounds the worst case from below.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/drawing_state.h"
#include "engine/frame_loop.h"
#include "platform/memory/memory_display.h"
#include "services/services.h"

namespace whirl::bench {

enum class FrameKind {
    worstCase,     // detail 500, five arms: 250 passes, 1,250 segments, mode 0
    traceMode,     // the same pattern in mode 2: the pens walk, one point is plotted
    startUp,       // the start-up pattern: detail 150, two arms, 131 passes
    tracePattern,  // one of the random trace patterns below, at detail 500
};

// Random patterns of one to eight arms (one of each), drawn by the pattern generator from a fixed
// seed, for the trace modes: odd ones in mode 1, even ones in mode 2.
constexpr int tracePatternCount = 8;

inline constexpr const char* worstCaseFrameName = "frame/worstCase";
inline constexpr const char* bareFrameName = "frame/bareLowerBound";
inline constexpr const char* ratioToBareName = "frame/worstCaseOverBare";
inline constexpr const char* ratioToRecordedName = "frame/worstCaseOverRecorded";
inline constexpr const char* traceRatioName = "frame/traceModesOverFloor";

// A drawing state and its services after one frame of the pattern, so that the erase pen retraces
// a slightly different chain, the one on the screen.
struct FrameRun {
    explicit FrameRun(FrameKind kind, int tracePattern = 0);
    FrameRun(const FrameRun&) = delete;
    FrameRun& operator=(const FrameRun&) = delete;

    // The turns of the next frame: two chains, one drift apart, take turns, each frame erasing the
    // other one's, so that every frame costs the same and the picture stays where it is.
    void prepareFrame();
    int segmentsPerFrame() const;

    FrameKind kind;
    MemoryDisplay display;
    std::unique_ptr<Services> services = std::make_unique<Services>(display);
    DrawingState state;
    std::array<Single, maximumArms> turn{};
    std::array<Single, maximumArms> eraseTurn{};
    long framesPrepared = 0;
};

// The bare kernel: per pen and segment one fsincos of the raw heading in Extended (no reduction),
// the end point rounded to singles, and the pixels of both lines written straight into the run's
// surface, which the real frame paints too. No fault checks, no clipping (a line with an end off
// the screen is skipped and counted), no calls through the platform, no key polls. Like the real
// frames, it draws the two chains in turn.
class BareFrame {
public:
    explicit BareFrame(FrameRun& run);
    void draw();

    long skippedLines = 0;

private:
    FrameKind kind;
    Integer passes;
    Integer lastArm;
    Integer baseColour;
    std::array<Single, maximumArms> lengthFactor{}, turn{}, eraseLengthFactor{}, eraseTurn{};
    std::uint8_t* pixels;
    long framesDrawn = 0;
};

// The bare kernel as the real frame runs it while the pattern stands still: the erase pen is not
// computed but read from the draw pen's end points of the previous frame, kept in a record.
class RecordedFrame {
public:
    explicit RecordedFrame(FrameRun& run);
    void draw();

    long skippedLines = 0;

private:
    struct EndPoint {
        Single x, y;
    };
    Integer passes;
    Integer lastArm;
    Integer baseColour;
    std::array<Single, maximumArms> lengthFactor{}, turn{}, eraseTurn{};
    std::array<EndPoint, maximumSegmentsPerFrame> record{};
    std::uint8_t* pixels;
    long framesDrawn = 0;
};

// The floor of the trace modes: the bare kernel's draw pen alone, no lines, and at the end of the
// frame the tip's point in the base colour, written straight into the surface when it is on it.
// Like the others, it walks the two chains in turn. Its sine is the program's own, the chain that
// the trace modes must compute, or the bare kernel's (on x87 the unit's fsincos, a different
// chain, for comparison).
enum class FloorSine { program, bare };

class DrawPenFloor {
public:
    DrawPenFloor(FrameRun& run, FloorSine sine);
    void draw();

private:
    bool programSine;
    Integer passes;
    Integer lastArm;
    Integer baseColour;
    std::array<Single, maximumArms> lengthFactor{}, turn{}, eraseTurn{};
    std::uint8_t* pixels;
    long framesDrawn = 0;
};

// Whether the bare kernel paints what runFrame paints: one frame of each, from the same start.
bool barePaintsLikeRunFrame(FrameKind kind);
bool recordedPaintsLikeRunFrame();
// Whether the floor plots the trace point where the real frames of a trace pattern do.
bool floorPlotsLikeRunFrame(int tracePattern);

}  // namespace whirl::bench
