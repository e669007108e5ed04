/*
 * Builds repeatable frames for the real runFrame and draws the same chains with stripped-down
 * kernels, so that the two can be timed and compared pixel by pixel. A FrameRun sets up a pattern
 * and paints its earlier chain; from then on prepareFrame swaps two fixed sets of turns, so that a
 * frame erases what the one before it drew. The kernels copy the pattern from a constructed
 * FrameRun, paint on that run's screen and swap the turns by a counter of their own, which stays
 * in step while prepareFrame and draw are called equally often.
 */
#include "bench/frames.h"

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/pattern_generator.h"
#include "services/screen.h"

namespace whirl::bench {

namespace {
// Five arms of a figure that curls within the screen for all 250 passes, turns drawn from the
// generator's range. The erase pen follows the turns of one frame earlier.
constexpr std::array<Single, 5> worstLengthFactor{0.99904f, 0.99858f, 0.99892f, 0.99914f, 0.99896f};
constexpr std::array<Single, 5> worstTurn{30.90655f, 25.69459f, 39.19598f, 51.38646f, 51.18771f};
constexpr std::array<Single, 5> worstDrift{0.0131f, -0.0174f, 0.0112f, -0.0159f, 0.0187f};

constexpr Single startLengthFactor = std::bit_cast<Single>(0x3F7D70A4u);  // 0.99
constexpr Single startTurn = std::bit_cast<Single>(0x40060A93u);          // 2.0943954
constexpr Single startDrift = std::bit_cast<Single>(0x3A83126Fu);         // 0.001

// The tables need lastArm + 1 entries, since lastArm is an index. allocateArms is given nothing
// but the state, so lastArm has to be set before it.
void setPattern(DrawingState& state, Integer detail, Integer lastArm, Integer baseColour, const Single* lengthFactor,
                const Single* turn, const Single* drift) {
    releaseArms(state);
    state.detail = detail;
    state.lastArm = lastArm;
    state.baseColour = baseColour;
    allocateArms(state);
    for (int arm = 0; arm <= lastArm; ++arm) {
        state.lengthFactor[arm] = state.eraseLengthFactor[arm] = lengthFactor[arm];
        state.drift[arm] = drift[arm];
        state.eraseTurn[arm] = turn[arm];
        // The given turn goes to the erase pen and the draw pen is one drift ahead: 30.90655 with
        // a drift of 0.0131 gives about 30.91965. The sum is taken wide and rounded to a single
        // once.
        state.turn[arm] = roundToSingle(widen(turn[arm]) + widen(drift[arm]));
    }
}

// The first pattern with index + 1 arms that the generator draws from a fixed row of seeds, the
// erase pen one drift behind.
void setTracePattern(DrawingState& state, Services& services, int index) {
    // Tries the seeds 1037, 1074, 1111 and so on until the generator yields the wanted number of
    // arms. The row is fixed, so that two runs of the same index can be compared with each other.
    for (int seed = 1;; ++seed) {
        if (seed > 10000) std::abort();  // the generator would have to be broken
        seedRandom(services.random, 1000.0 + seed * 37.0);
        releaseArms(state);
        generatePattern(state, services);
        if (state.lastArm == index) break;
    }
    // Set after the generator has run, so that these values hold whatever it drew. Odd indexes
    // scroll and even ones trace the tip.
    state.detail = 500;
    state.traceMode = index % 2 == 1 ? TraceMode::scrolling : TraceMode::tip;
    for (int arm = 0; arm <= state.lastArm; ++arm)
        state.turn[arm] = roundToSingle(widen(state.eraseTurn[arm]) + widen(state.drift[arm]));
}

#if defined(WHIRL_ARITHMETIC_X87)
// fsincos on the raw heading: the processor's own reduction, none of the program's.
inline SineCosine bareSineAndCosine(Extended heading) {
    Extended s, k;
    // fsincos leaves the cosine on top of the stack and the sine below it, hence the order of the
    // outputs. It reduces only operands below 2^63 in size; the worst-case turns add up to about
    // 198 a pass, some 49,600 over 250 passes.
    asm("fsincos" : "=t"(k), "=u"(s) : "0"(heading));
    return {s, k};
}
#else
// Without the x87 unit the reduction and both functions are the program's own.
inline SineCosine bareSineAndCosine(Extended heading) { return sineAndCosine(heading); }
#endif

inline int barePixel(Single value) { return static_cast<std::int16_t>(_mm_cvtss_si32(_mm_set_ss(value))); }

inline bool onScreen(int x, int y) { return x >= 0 && x < screenWidth && y >= 0 && y < screenHeight; }

// Writes without any bounds check, so both ends must be on the screen; the pixels between them
// then are too. Swapping the ends makes a line and its reverse cover the same pixels, which the
// uneven rounding below would not do by itself.
void bareLine(std::uint8_t* pixels, int ax, int ay, int bx, int by, std::uint8_t colour) {
    if (bx < ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const int dx = bx - ax, dy = by - ay, rise = std::abs(dy);
    const std::ptrdiff_t rowStep = dy >= 0 ? screenWidth : -screenWidth;
    std::ptrdiff_t at = static_cast<std::ptrdiff_t>(ay) * screenWidth + ax;
    if (rise < dx) {
        // The error is scaled by four and starts so that the row changes once the ideal line is a
        // quarter of a pixel past the current one. From (0,0) to (4,1) it starts at 0, so the step
        // comes at once: (0,0), (1,1), (2,1), (3,1), (4,1).
        int error = 4 * rise - dx;
        for (int k = 0; k <= dx; ++k) {
            pixels[at] = colour;
            if (error < 0) {
                error += 4 * rise;
            } else {
                error += 4 * (rise - dx);
                at += rowStep;
            }
            ++at;
        }
    } else {
        // The same with the axes exchanged. A 45-degree line comes here and steps both ways each
        // time; a single point has dx and rise 0 and paints one pixel.
        int error = 4 * dx - rise;
        for (int k = 0; k <= rise; ++k) {
            pixels[at] = colour;
            if (error < 0) {
                error += 4 * dx;
            } else {
                error += 4 * (dx - rise);
                ++at;
            }
            at += rowStep;
        }
    }
}

// Midpoint circle, eight mirrored points a turn, with no bounds check: the centre must lie at
// least r pixels inside the screen. For r = 4 the offsets (w, u) are (4,0), (4,1), (3,2) and
// (3,3); the end test follows the plotting so that the last pair is painted.
void bareCircle(std::uint8_t* pixels, int cx, int cy, int r, std::uint8_t colour) {
    auto plot = [&](int x, int y) { pixels[static_cast<std::ptrdiff_t>(y) * screenWidth + x] = colour; };
    for (int u = 0, w = r, d = 1 - r;;) {
        plot(cx + w, cy - u), plot(cx - u, cy - w), plot(cx - w, cy + u), plot(cx + u, cy + w);
        plot(cx + u, cy - w), plot(cx - w, cy - u), plot(cx - u, cy + w), plot(cx + w, cy + u);
        if (u >= w) break;
        if (d >= 0) d -= 2 * w-- - 2;
        d += 2 * u++ + 3;
    }
}

// A pen at the start of a segment. One of the findEnd methods must run before advance, which moves
// the pen to that end; painting goes between the two, while both ends are still there.
struct BarePen {
    Single x, y, heading, length;
    Single endX, endY;

    // The x87 unit's fsincos where there is one: a bound that no exact sine reaches.
    void findEnd() { endAlong(bareSineAndCosine(widen(heading))); }
    // The program's own sine and cosine, whose bits every build must reproduce.
    void findEndByProgramSine() { endAlong(sineAndCosine(heading)); }
    // Sine goes to x and cosine to y, so heading 0 points towards growing y, down the screen. The
    // products are wide and each coordinate is rounded once.
    void endAlong(SineCosine direction) {
        endX = roundToSingle(widen(x) + direction.sine * widen(length));
        endY = roundToSingle(widen(y) + direction.cosine * widen(length));
    }
    void advance(Single turn, Single lengthFactor) {
        x = endX;
        y = endY;
        // The heading is never reduced to one turn, so it keeps growing along the chain. Turn and
        // factor take effect from the next segment on.
        heading = roundToSingle(widen(turn) + widen(heading));
        length = roundToSingle(widen(lengthFactor) * widen(length));
    }
};

constexpr BarePen originPen{frameOrigin.x, frameOrigin.y, frameOrigin.heading, frameOrigin.length, 0, 0};

// One segment of a kernel: the hub for the first, else the erase line and the arm line from and to
// the given ends, each skipped and counted when an end is off the screen.
[[gnu::always_inline]] inline void paintBareSegment(std::uint8_t* surface, int step, int arm, Single eraseX1,
                                                    Single eraseY1, Single eraseX2, Single eraseY2, const BarePen& pen,
                                                    std::uint8_t colour, long& skippedLines) {
    // The first segment shows no line at all: its end is the centre of the hub.
    if (step == 1 && arm == 0) {
        bareCircle(surface, barePixel(pen.endX), barePixel(pen.endY), 4, 1);
        return;
    }
    const int ex1 = barePixel(eraseX1), ey1 = barePixel(eraseY1);
    const int ex2 = barePixel(eraseX2), ey2 = barePixel(eraseY2);
    // A line is dropped whole, not clipped, when an end is outside. Erasing comes before drawing,
    // so that the old line cannot cut into the new one of the same segment.
    if (onScreen(ex1, ey1) && onScreen(ex2, ey2))
        bareLine(surface, ex1, ey1, ex2, ey2, 0);
    else
        ++skippedLines;
    const int dx1 = barePixel(pen.x), dy1 = barePixel(pen.y);
    const int dx2 = barePixel(pen.endX), dy2 = barePixel(pen.endY);
    if (onScreen(dx1, dy1) && onScreen(dx2, dy2))
        bareLine(surface, dx1, dy1, dx2, dy2, colour);
    else
        ++skippedLines;
}
}  // namespace

FrameRun::FrameRun(FrameKind frameKind, int tracePattern) : kind(frameKind) {
    services->screen.open = true;
    if (kind == FrameKind::tracePattern) {
        setTracePattern(state, *services, tracePattern);
    } else if (kind == FrameKind::startUp) {
        const Single factor[] = {startLengthFactor, startLengthFactor};
        const Single turns[] = {startTurn, startTurn};
        const Single drift[] = {startDrift, startDrift};
        setPattern(state, 150, 1, 4, factor, turns, drift);
    } else {
        setPattern(state, 500, 4, 3, worstLengthFactor.data(), worstTurn.data(), worstDrift.data());
        state.traceMode = kind == FrameKind::traceMode ? TraceMode::tip : TraceMode::chain;
    }
    // Keeps both sets of turns before runFrame changes the state, then gives the draw pen the
    // earlier ones, so that the frame below paints the chain which the first measured frame
    // erases.
    for (int arm = 0; arm <= state.lastArm; ++arm) {
        turn[arm] = state.turn[arm];
        eraseTurn[arm] = state.eraseTurn[arm];
        state.turn[arm] = state.eraseTurn[arm];
    }
    // One frame of the earlier chain, on the screen and in the record, as in a running program; its
    // frame end leaves the turns of the next.
    runFrame(state, *services);
    beginFrame(state);
}

// Call once before each measured runFrame. The first call draws with turn and erases with
// eraseTurn, the second the other way round, so the drift never adds up and the work repeats every
// two frames.
void FrameRun::prepareFrame() {
    const bool even = framesPrepared++ % 2 == 0;
    for (int arm = 0; arm <= state.lastArm; ++arm) {
        state.turn[arm] = even ? turn[arm] : eraseTurn[arm];
        state.eraseTurn[arm] = even ? eraseTurn[arm] : turn[arm];
    }
}

// The worst case has 250 passes of 5 arms, 1,250 segments.
int FrameRun::segmentsPerFrame() const { return state.stepsPerFrame * (state.lastArm + 1); }

// Copies the turns as the FrameRun constructor left them, but points into the run's own screen, so
// the run must outlive the kernel.
KernelPattern::KernelPattern(FrameRun& run)
    : passes(run.state.stepsPerFrame),
      lastArm(run.state.lastArm),
      baseColour(run.state.baseColour),
      pixels(run.services->screen.pixels.data()) {
    for (int arm = 0; arm <= lastArm; ++arm) {
        lengthFactor[arm] = run.state.lengthFactor[arm];
        eraseLengthFactor[arm] = run.state.eraseLengthFactor[arm];
        turn[arm] = run.state.turn[arm];
        eraseTurn[arm] = run.state.eraseTurn[arm];
    }
}

KernelPattern::Turns KernelPattern::nextFrameTurns() {
    const bool even = framesDrawn++ % 2 == 0;
    return even ? Turns{turn, eraseTurn} : Turns{eraseTurn, turn};
}

void BareFrame::draw() {
    BarePen drawPen = originPen, erasePen = originPen;
    // A write through a byte pointer could alias the member, so the local copy spares reading it
    // again after a pixel.
    std::uint8_t* const surface = pixels;
    skippedLines = 0;
    const Turns turns = nextFrameTurns();
    for (int step = 1; step <= passes; ++step) {
        for (int arm = 0; arm <= lastArm; ++arm) {
            erasePen.findEnd();
            drawPen.findEnd();
            paintBareSegment(surface, step, arm, erasePen.x, erasePen.y, erasePen.endX, erasePen.endY, drawPen,
                             static_cast<std::uint8_t>(baseColour + arm), skippedLines);
            drawPen.advance(turns.draw[arm], lengthFactor[arm]);
            erasePen.advance(turns.previous[arm], eraseLengthFactor[arm]);
        }
    }
}

// Fills the record before the first draw, which would otherwise have nothing valid to erase.
// Segment ends suffice, as a segment starts where the one before it ended and the first at the
// frame origin. The record needs passes times (lastArm + 1) entries.
RecordedFrame::RecordedFrame(FrameRun& run) : KernelPattern(run) {
    // The chain on the screen, the one the first frame erases.
    const std::array<Single, maximumArms>& previous = turnsOnTheScreen();
    BarePen pen = originPen;
    EndPoint* slot = record.data();
    for (int step = 1; step <= passes; ++step) {
        for (int arm = 0; arm <= lastArm; ++arm) {
            pen.findEnd();
            *slot++ = {pen.endX, pen.endY};
            pen.advance(previous[arm], lengthFactor[arm]);
        }
    }
}

void RecordedFrame::draw() {
    BarePen drawPen = originPen;
    EndPoint eraseStart{frameOrigin.x, frameOrigin.y};
    std::uint8_t* const surface = pixels;
    skippedLines = 0;
    const Turns turns = nextFrameTurns();
    EndPoint* slot = record.data();
    for (int step = 1; step <= passes; ++step) {
        for (int arm = 0; arm <= lastArm; ++arm) {
            drawPen.findEnd();
            // Read before the slot is overwritten below: one record holds the old chain ahead of
            // this point and the new one behind it.
            const EndPoint eraseEnd = *slot;
            paintBareSegment(surface, step, arm, eraseStart.x, eraseStart.y, eraseEnd.x, eraseEnd.y, drawPen,
                             static_cast<std::uint8_t>(baseColour + arm), skippedLines);
            eraseStart = eraseEnd;
            *slot++ = {drawPen.endX, drawPen.endY};
            drawPen.advance(turns.draw[arm], lengthFactor[arm]);
        }
    }
}

// Walks the draw pen's chain without painting it and plots just the tip. After the last advance
// the pen's start is the end of the last segment, and a tip off the screen leaves no pixel.
void DrawPenFloor::draw() {
    BarePen drawPen = originPen;
    const Turns turns = nextFrameTurns();
    for (int step = 1; step <= passes; ++step) {
        for (int arm = 0; arm <= lastArm; ++arm) {
            if (programSine)
                drawPen.findEndByProgramSine();
            else
                drawPen.findEnd();
            drawPen.advance(turns.draw[arm], lengthFactor[arm]);
        }
    }
    const int x = barePixel(drawPen.x), y = barePixel(drawPen.y);
    if (onScreen(x, y))
        pixels[static_cast<std::ptrdiff_t>(y) * screenWidth + x] = static_cast<std::uint8_t>(baseColour);
}

// Two separate runs of one kind start from equal screens, and each gets a single frame without
// prepareFrame, since the constructor has left the turns ready. A skipped line fails the
// comparison even if the pixels agree.
template <class Kernel>
bool paintsLikeRunFrame(FrameKind kind) {
    FrameRun kernelRun(kind), realRun(kind);
    Kernel kernel(kernelRun);
    kernel.draw();
    runFrame(realRun.state, *realRun.services);
    return kernel.skippedLines == 0 && kernelRun.services->screen.pixels == realRun.services->screen.pixels;
}
// The body is in this file, so a kernel used from another one needs its instantiation here.
template bool paintsLikeRunFrame<BareFrame>(FrameKind kind);
template bool paintsLikeRunFrame<RecordedFrame>(FrameKind kind);

bool floorPlotsLikeRunFrame(int tracePattern) {
    FrameRun floorRun(FrameKind::tracePattern, tracePattern), realRun(FrameKind::tracePattern, tracePattern);
    // Mode 2's point: the tip where the frame ends.
    realRun.state.traceMode = TraceMode::tip;
    // The program's sine, because a result that differs in its last bits could round to another
    // pixel.
    DrawPenFloor floor(floorRun, FloorSine::program);
    floor.draw();
    runFrame(realRun.state, *realRun.services);
    return floorRun.services->screen.pixels == realRun.services->screen.pixels;
}

}  // namespace whirl::bench
