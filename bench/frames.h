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

// What the kernels below share: the pattern's arms, copied from a run, and the run's surface,
// which they paint as the real frame does. Like the real frames, they draw the run's two chains
// in turn.
class KernelPattern {
protected:
    explicit KernelPattern(FrameRun& run);

    struct Turns {
        const std::array<Single, maximumArms>& draw;
        const std::array<Single, maximumArms>& previous;  // those of the chain on the screen
    };
    Turns nextFrameTurns();
    const std::array<Single, maximumArms>& turnsOnTheScreen() const { return eraseTurn; }

    Integer passes;
    Integer lastArm;
    Integer baseColour;
    std::array<Single, maximumArms> lengthFactor{}, eraseLengthFactor{};
    std::uint8_t* pixels;

private:
    std::array<Single, maximumArms> turn{}, eraseTurn{};
    long framesDrawn = 0;
};

// The bare kernel: per pen and segment one fsincos of the raw heading in Extended (no reduction),
// the end point rounded to singles, and the pixels of both lines written straight into the run's
// surface with the plain incremental loop. No fault checks, no clipping (a line with an end off
// the screen is skipped and counted), no calls through the platform, no key polls.
class BareFrame : KernelPattern {
public:
    explicit BareFrame(FrameRun& run) : KernelPattern(run) {}
    void draw();

    long skippedLines = 0;
};

// The bare kernel as the real frame runs it while the pattern stands still: the erase pen is not
// computed but read from the draw pen's end points of the previous frame, kept in a record.
class RecordedFrame : KernelPattern {
public:
    explicit RecordedFrame(FrameRun& run);
    void draw();

    long skippedLines = 0;

private:
    struct EndPoint {
        Single x, y;
    };
    std::array<EndPoint, maximumSegmentsPerFrame> record{};
};

// The floor of the trace modes: the bare kernel's draw pen alone, no lines, and at the end of the
// frame the tip's point in the base colour, written straight into the surface when it is on it.
// Its sine is the program's own, the chain that the trace modes must compute, or the bare
// kernel's (on x87 the unit's fsincos, a different chain, for comparison).
enum class FloorSine { program, bare };

class DrawPenFloor : KernelPattern {
public:
    DrawPenFloor(FrameRun& run, FloorSine sine) : KernelPattern(run), programSine(sine == FloorSine::program) {}
    void draw();

private:
    bool programSine;
};

// Whether a kernel (BareFrame or RecordedFrame) paints what runFrame paints: one frame of each,
// from the same start, with no line skipped.
template <class Kernel>
bool paintsLikeRunFrame(FrameKind kind);
// Whether the floor plots the trace point where the real frames of a trace pattern do.
bool floorPlotsLikeRunFrame(int tracePattern);

}  // namespace whirl::bench
