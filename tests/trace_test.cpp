/*
 * Checks finishFrame, which ends a frame in two steps: it adds each arm's drift to its turn,
 * handing the old turn to the erase values, and then plots a trace point as the trace mode asks.
 * The fixture supplies services over a memory display and a state with one arm; a test sets mode,
 * tip and counters, calls finishFrame and reads the screen back as a set of pixels. One marker
 * pixel, kept out of that set, tells whether the screen was cleared, so it must be set again after
 * a wipe.
 */
#include "engine/frame_end.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <memory>
#include <vector>

#include "platform/memory/memory_display.h"
#include "screen_reading.h"
#include "services/services.h"

namespace whirl {
namespace {

using readback::PixelSet;
using readback::pixelsNotOf;

// Comparing bits instead of values also tells +0 from -0, which == takes as equal.
std::uint32_t bitsOf(Single value) { return std::bit_cast<std::uint32_t>(value); }

// A pixel that no trace of these tests reaches: it stays until the screen is cleared.
constexpr int markerX = 630, markerY = 5;
constexpr std::uint8_t markerColour = 2;

struct FrameEnd : ::testing::Test {
    // Stays above services, which is built from it: members are constructed in this order and
    // destroyed in reverse.
    MemoryDisplay display;
    std::unique_ptr<Services> services = std::make_unique<Services>(display);
    DrawingState state;

    void SetUp() override {
        services->screen.open = true;
        // The index of the last arm, so 0 means one arm; it is set before allocateArms is called.
        state.lastArm = 0;
        allocateArms(state);
        state.lengthFactor[0] = state.eraseLengthFactor[0] = 0.9f;
        state.turn[0] = state.eraseTurn[0] = 1.0f;
        state.drift[0] = 0.01f;
        state.baseColour = 5;
        tipAt(100.0f, 200.0f);
        setMarker();
    }

    void tipAt(Single x, Single y) { state.drawPen = Pen{x, y, 3.0f, 50.0f}; }
    void setMarker() { services->screen.row(markerY)[markerX] = markerColour; }
    bool markerStands() const { return services->screen.pixel(markerX, markerY) == markerColour; }
    // Every pixel that is not background, less the marker; once the screen has been cleared, the
    // erase finds nothing to remove.
    PixelSet tracePixels() const {
        PixelSet pixels = pixelsNotOf(services->screen, 0);
        pixels.erase({markerX, markerY});
        return pixels;
    }
};

TEST_F(FrameEnd, TurnsDriftAndTheOldValuesGoToTheErasePen) {
    // Eight arms take the place of the fixture's one: the old ones are released first, then
    // lastArm 7 covers indices 0 to 7.
    releaseArms(state);
    state.lastArm = 7;
    allocateArms(state);
    const std::uint32_t turnBits[8] = {0x40060A93u,    bitsOf(57.0f),  bitsOf(524288.0f),  bitsOf(-3.5f),
                                       bitsOf(1.0e6f), bitsOf(0.005f), bitsOf(6.2831855f), bitsOf(40.0f)};
    const Single drifts[8] = {
        std::bit_cast<Single>(0x3A83126Fu), -0.015f, 0.0199f, 0.01f, -0.0199f, -0.01f, 0.0123f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        state.turn[i] = std::bit_cast<Single>(turnBits[i]);
        state.drift[i] = drifts[i];
        // The two length factors differ, so a copy in either direction at the frame end would
        // show.
        state.lengthFactor[i] = 0.75f;
        state.eraseLengthFactor[i] = 0.8f;
    }
    for (Integer mode : {Integer{0}, Integer{1}, Integer{2}}) {
        state.traceMode = static_cast<TraceMode>(mode);
        // The turns are not reset between the modes, so the expected values start from those saved
        // before each call.
        Single before[8];
        for (int i = 0; i < 8; ++i) before[i] = state.turn[i];
        finishFrame(state, *services);
        for (int i = 0; i < 8; ++i) {
            // A sum of two singles is exact in double, so one rounding of it is the expected store.
            const Single expected =
                static_cast<Single>(static_cast<double>(before[i]) + static_cast<double>(drifts[i]));
            EXPECT_EQ(bitsOf(state.turn[i]), bitsOf(expected)) << "mode " << mode << " arm " << i;
            EXPECT_EQ(bitsOf(state.eraseTurn[i]), bitsOf(before[i])) << "mode " << mode << " arm " << i;
            EXPECT_EQ(state.lengthFactor[i], 0.75f);
            EXPECT_EQ(state.eraseLengthFactor[i], 0.8f);
        }
    }
    // A negative drift lowers the turn, a positive one raises it; nothing wraps the angle.
    EXPECT_LT(state.turn[1], 57.0f);
    EXPECT_LT(state.turn[5], 0.0f);
    EXPECT_GT(state.turn[6], 6.2831855f);
    // Beyond 2^19 a drift below 0.03125 no longer moves a single.
    EXPECT_EQ(state.turn[2], 524288.0f);
}

// The drift is checked where it is stored: the frame end reports it before anything else
// happens, in every mode, and not some later formula that finds the fault flag still raised.
TEST_F(FrameEnd, TurnDriftingPastTheLargestSingleIsAnOverflowAtOnce) {
    for (Integer mode : {Integer{0}, Integer{1}, Integer{2}}) {
        establishNumericEnvironment();
        services->screen.pixels.fill(0);
        setMarker();
        state.traceMode = static_cast<TraceMode>(mode);
        state.traceTick = 100;
        // Twice the largest single does not fit in a single, so adding this drift must overflow.
        state.turn[0] = std::numeric_limits<Single>::max();
        state.drift[0] = std::numeric_limits<Single>::max();
        try {
            finishFrame(state, *services);
            ADD_FAILURE() << "mode " << mode << ": no report";
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.errorNumber, overflowError) << "mode " << mode;
        }
        // The tick shows the order of the steps: had a scrolling trace run before the drift was
        // checked, it would be 101.
        EXPECT_EQ(state.traceTick, 100) << "mode " << mode << ": the trace went on after the fault";
        EXPECT_TRUE(tracePixels().empty()) << "mode " << mode << ": a point was plotted after the fault";
    }
    establishNumericEnvironment();
}

TEST_F(FrameEnd, ScrollingTraceRows) {
    struct Case {
        const char* name;
        Integer bandBefore, tickBefore, bandAfter, tickAfter;
        PixelSet expected;
        bool cleared;
    };
    // The expected rows follow 32 x band + tick / 15, rounded: band 3 at tick 480 gives 96 + 32 =
    // 128, the same row as band 4 at tick 0. At tick 473 the quotient is 31.53, so row 32. Band 15
    // would start at row 480, just below the last row, 479. The column stays 100, from the tip set
    // in SetUp.
    const std::vector<Case> cases{
        {"tick 480 in band 3", 3, 479, 3, 480, {{100, 128}}, false},
        {"band 4 begins with tick 0", 3, 480, 4, 0, {{100, 128}}, false},
        {"7/15 rounds down", 0, 6, 0, 7, {{100, 0}}, false},
        {"8/15 rounds up", 0, 7, 0, 8, {{100, 1}}, false},
        {"tick 473 reaches the next band's top row", 0, 472, 0, 473, {{100, 32}}, false},
        {"band 15 lies below the screen", 14, 480, 15, 0, {}, false},
        {"last tick of band 15", 15, 479, 15, 480, {}, false},
        {"band 15 overflows: clear, then band 0", 15, 480, 0, 0, {{100, 0}}, true},
    };
    state.traceMode = TraceMode::scrolling;
    for (const Case& c : cases) {
        services->screen.pixels.fill(0);
        setMarker();
        state.traceBand = c.bandBefore;
        state.traceTick = c.tickBefore;
        finishFrame(state, *services);
        EXPECT_EQ(state.traceBand, c.bandAfter) << c.name;
        EXPECT_EQ(state.traceTick, c.tickAfter) << c.name;
        EXPECT_EQ(tracePixels(), c.expected) << c.name;
        EXPECT_EQ(markerStands(), !c.cleared) << c.name;
        for (auto [x, y] : c.expected) EXPECT_EQ(services->screen.pixel(x, y), 5) << c.name;
    }
}

TEST_F(FrameEnd, ScrollingTraceClearsItselfEvery7696Frames) {
    // Band 0 after the reset lasts 480 frames, every later band 481 (it starts with tick 0), so
    // band 15 overflows on frame 480 + 15 x 481 = 16 x 481 = 7,696.
    state.traceMode = TraceMode::scrolling;
    std::vector<long> clears;
    std::size_t paintedAtBand15 = 0;
    for (long frame = 1; frame <= 3 * 7696 + 10; ++frame) {
        tipAt(static_cast<Single>(frame * 7 % 600), 0.0f);
        finishFrame(state, *services);
        // A missing marker means this frame cleared the screen; it is put back so that the next
        // clear can be seen.
        if (!markerStands()) {
            clears.push_back(frame);
            setMarker();
        }
        // Frame 7,215 is the first of band 15, with tick 0; up to frame 7,695 the count of painted
        // pixels must not grow.
        if (frame == 481 * 15) paintedAtBand15 = tracePixels().size();
        if (frame == 481 * 16 - 1) {
            EXPECT_EQ(state.traceBand, 15);
            EXPECT_EQ(state.traceTick, 480);
            EXPECT_EQ(tracePixels().size(), paintedAtBand15) << "band 15 painted on the screen";
        }
    }
    EXPECT_EQ(clears, (std::vector<long>{7696, 2 * 7696, 3 * 7696}));
}

TEST_F(FrameEnd, ScrollingTraceOffScreenStillCounts) {
    state.traceMode = TraceMode::scrolling;
    for (Single x : {-3.0f, 639.5f, 1000.0f}) {
        tipAt(x, 200.0f);
        // Tick 101 falls on row 7, inside the screen, so the column alone keeps the point off.
        state.traceTick = 100;
        finishFrame(state, *services);
        EXPECT_EQ(state.traceTick, 101) << "x " << x;
        EXPECT_TRUE(tracePixels().empty()) << "x " << x;
    }
    // Far enough away, the column wraps onto the screen.
    tipAt(65636.0f, 200.0f);
    // 65,636 - 65,536 = 100 is the column after wrapping at 16 bits; the tick goes on from the 101
    // the loop left.
    finishFrame(state, *services);
    EXPECT_EQ(tracePixels(), (PixelSet{{100, 7}}));  // tick 102: row 6.8
}

TEST_F(FrameEnd, TipTracePlotsTheTipAndNeverClears) {
    struct Case {
        const char* name;
        Single x, y;
        Integer baseColour;
        PixelSet expected;
        std::uint8_t shown;
    };
    // Coordinates are rounded, 321.6 to row 322. Column 640 and row 480 are the first ones off the
    // screen, and -65,436 + 65,536 wraps to row 100.
    const std::vector<Case> cases{
        {"on the screen", 123.4f, 321.6f, 5, {{123, 322}}, 5},
        {"left of the screen", -3.0f, 100.0f, 5, {}, 0},
        {"right of the screen", 640.0f, 100.0f, 5, {}, 0},
        {"above the screen", 10.0f, -1.0f, 5, {}, 0},
        {"below the screen", 10.0f, 480.0f, 5, {}, 0},
        {"wrapped onto the screen", 65636.0f, -65436.0f, 5, {{100, 100}}, 5},
        {"colour 16 shows as 15", 50.0f, 60.0f, 16, {{50, 60}}, 15},
    };
    state.traceMode = TraceMode::tip;
    for (const Case& c : cases) {
        services->screen.pixels.fill(0);
        setMarker();
        tipAt(c.x, c.y);
        state.baseColour = c.baseColour;
        finishFrame(state, *services);
        EXPECT_EQ(tracePixels(), c.expected) << c.name;
        for (auto [x, y] : c.expected) EXPECT_EQ(services->screen.pixel(x, y), c.shown) << c.name;
    }
    services->screen.pixels.fill(0);
    setMarker();
    state.baseColour = 5;
    // 8,000 frames exceed the 7,696 after which the scrolling trace clears. The tip visits 500
    // columns of one row again and again, so 500 pixels remain, and both counters stay at 0.
    for (int frame = 0; frame < 8000; ++frame) {
        tipAt(static_cast<Single>(frame % 500), 300.0f);
        finishFrame(state, *services);
    }
    EXPECT_TRUE(markerStands());
    EXPECT_EQ(tracePixels().size(), 500u);
    EXPECT_EQ(state.traceTick, 0);
    EXPECT_EQ(state.traceBand, 0);
}

TEST_F(FrameEnd, ChainModePlotsNothing) {
    // The values from which a scrolling frame would clear the screen; here they stay as they are.
    state.traceTick = 480;
    state.traceBand = 15;
    finishFrame(state, *services);
    EXPECT_TRUE(markerStands());
    EXPECT_TRUE(tracePixels().empty());
    EXPECT_EQ(state.traceTick, 480);
    EXPECT_EQ(state.traceBand, 15);
}

TEST_F(FrameEnd, ScrollingTraceColour16ShowsAs15) {
    state.traceMode = TraceMode::scrolling;
    state.baseColour = 16;
    // The first tick, 1, gives 1/15, which rounds to row 0.
    finishFrame(state, *services);
    EXPECT_EQ(tracePixels(), (PixelSet{{100, 0}}));
    EXPECT_EQ(services->screen.pixel(100, 0), 15);
}

}  // namespace
}  // namespace whirl
