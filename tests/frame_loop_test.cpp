/*
 * Checks the drawing engine at three depths. Single segments are drawn from a hand-built start-up
 * state and the pen is compared bit for bit; step counts are read straight after beginFrame; whole
 * runs go through runProgram on an in-memory display. In those runs a callback at frame end
 * redraws the finished chain on a separate screen and compares it with the shown one, which works
 * because the erase settings then describe the frame just drawn.
 */
#include "engine/frame_loop.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "engine/frame_end.h"
#include "engine/pattern_generator.h"
#include "platform/memory/memory_display.h"
#include "services/lifecycle.h"
#include "services/services.h"

namespace whirl {
namespace {

// Comparing bit patterns makes a difference in the last binary digit fail, where a tolerance would
// hide it.
std::uint32_t bitsOf(Single value) { return std::bit_cast<std::uint32_t>(value); }

struct StartUpPattern : ::testing::Test {
    MemoryDisplay display;
    std::unique_ptr<Services> services = std::make_unique<Services>(display);
    DrawingState state;

    void SetUp() override {
        state.detail = 150;
        state.lastArm = 1;
        state.baseColour = 4;
        // The arms are allocated once lastArm is set and before the loop below writes to entries 0
        // and 1.
        allocateArms(state);
        for (int i = 0; i <= 1; ++i) {
            // Bit patterns fix the exact single values, so no decimal conversion can shift the
            // expected table. This factor takes the length from 100 to 99 and then to 98.01.
            state.lengthFactor[i] = state.eraseLengthFactor[i] = std::bit_cast<Single>(0x3F7D70A4u);
            state.turn[i] = state.eraseTurn[i] = std::bit_cast<Single>(0x40060A93u);
            state.drift[i] = std::bit_cast<Single>(0x3A83126Fu);
        }
        // These tests call drawSegment without runProgram, so the screen is marked open by hand.
        services->screen.open = true;
    }
};

TEST_F(StartUpPattern, FirstDrawPenEndPointsAndHeadings) {
    struct Expected {
        Single x, y, heading, length;
    };
    // Pen state before each of the first five segments; the segment ends at the next x and y.
    const std::vector<Expected> expected{
        {220.0f, 240.0f, 1.5707965f, 100.0f},           {320.0f, 239.99998f, 3.6651919f, 99.0f},
        {270.49997f, 154.26349f, 5.7595873f, 98.01f},   {221.49503f, 239.14268f, 7.8539829f, 97.0299f},
        {318.52493f, 239.14256f, 9.9483786f, 96.0596f}, {270.495f, 155.95259f, 0, 0}};
    beginFrame(state);
    for (std::size_t n = 0; n + 1 < expected.size(); ++n) {
        const Pen& pen = state.drawPen;
        EXPECT_EQ(bitsOf(pen.x), bitsOf(expected[n].x)) << "segment " << n;
        EXPECT_EQ(bitsOf(pen.y), bitsOf(expected[n].y)) << "segment " << n;
        EXPECT_EQ(bitsOf(pen.heading), bitsOf(expected[n].heading)) << "segment " << n;
        EXPECT_EQ(bitsOf(pen.length), bitsOf(expected[n].length)) << "segment " << n;
        // Two arms alternate within each step: n = 0 to 4 gives step and arm (1,0), (1,1), (2,0),
        // (2,1), (3,0). The sixth row serves only as the end point of the fifth segment, so its
        // zero heading and length are not compared.
        drawSegment(state, *services, static_cast<Integer>(n / 2 + 1), static_cast<Integer>(n % 2));
    }
    EXPECT_EQ(bitsOf(state.drawPen.x), bitsOf(270.495f));
    EXPECT_EQ(bitsOf(state.drawPen.y), bitsOf(155.95259f));
}

TEST_F(StartUpPattern, HubCircleAtTheCentre) {
    beginFrame(state);
    drawSegment(state, *services, 1, 0);
    int painted = 0;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            if (services->screen.pixel(x, y)) {
                ++painted;
                EXPECT_EQ(services->screen.pixel(x, y), 1);
                EXPECT_LE(std::abs(x - 320), 4);
                EXPECT_LE(std::abs(y - 240), 4);
            }
    // The first segment leaves just the circle, with no line from the pen's start at x = 220; a
    // line would break both the bounds and this count.
    EXPECT_EQ(painted, 24);
}

TEST(StepsPerFrame, RoundsToEven) {
    struct Case {
        Integer detail, lastArm, steps;
    };
    DrawingState state;
    // The expected counts equal detail x (8 - lastArm) / 8, with halves going to the even
    // neighbour: 150 with lastArm 2 gives 112.5 and so 112, and 500 with lastArm 7 gives 62.5 and
    // so 62.
    for (Case c : {Case{150, 1, 131}, {150, 2, 112}, {10, 7, 1}, {500, 0, 500}, {500, 7, 62}}) {
        state.detail = c.detail;
        state.lastArm = c.lastArm;
        beginFrame(state);
        EXPECT_EQ(state.stepsPerFrame, c.steps) << c.detail << " " << c.lastArm;
    }
    // Steps times arms at detail 500. For lastArm 1, 437.5 rounds up to the even 438, and two arms
    // make 876; for lastArm 3, 312.5 rounds down to 312, and four arms make 1248.
    const int segments[] = {500, 876, 1125, 1248, 1250, 1128, 875, 496};
    state.detail = 500;
    for (Integer arms = 0; arms < 8; ++arms) {
        state.lastArm = arms;
        beginFrame(state);
        EXPECT_EQ(state.stepsPerFrame * (arms + 1), segments[arms]) << "lastArm " << arms;
    }
}

// The chain of the frame just completed, drawn alone: its pens followed eraseTurn, which
// finishFrame has just set to the turns of that frame.
std::unique_ptr<Screen> chainAlone(const DrawingState& state) {
    auto chain = std::make_unique<Screen>();
    Pen pen = frameOrigin;
    for (int step = 1; step <= state.stepsPerFrame; ++step)
        for (int arm = 0; arm <= state.lastArm; ++arm) {
            // The sum is formed in the wider type and rounded once. Rounding at another point
            // could move an end point and light different pixels from the engine's.
            const Single x = roundToSingle(widen(pen.x) + sine(widen(pen.heading)) * widen(pen.length));
            const Single y = roundToSingle(widen(pen.y) + cosine(widen(pen.heading)) * widen(pen.length));
            // The first segment is shown as the hub circle at its end point, yet the pen still
            // advances along it.
            if (step == 1 && arm == 0)
                drawCircle(*chain, x, y, 4.0f, 1);
            else
                drawLine(*chain, pen.x, pen.y, x, y, 1);
            pen = {x, y, roundToSingle(widen(state.eraseTurn[arm]) + widen(pen.heading)),
                   roundToSingle(widen(state.eraseLengthFactor[arm]) * widen(pen.length))};
        }
    return chain;
}

TEST(FrameLoop, EachFrameErasesThePreviousChain) {
    // Whatever the screen shows after a frame belongs to that frame's chain: the erase pen has
    // retraced the previous chain exactly, and each pixel shows its arm's colour or the hub's.
    struct Case {
        TimeOfDay clock;
        Integer lastArm;  // of the pattern that Enter makes
    };
    for (Case c :
         {Case{{0, 0, 0, 0}, 5}, {{3, 0, 0, 0}, 0}, {{12, 0, 0, 50}, 6}, {{9, 5, 0, 0}, 7}, {{23, 59, 59, 99}, 3}}) {
        const TimeOfDay clock = c.clock;
        MemoryDisplay display;
        display.clock = clock;
        auto services = std::make_unique<Services>(display);
        DrawingState state;
        services->keyboard.push(KeyPress::character(characterCode::enter));
        int checks = 0;
        display.onFrameCompleted = [&] {
            // Frames 3, 6 and 9 are compared; the third comparison types Esc, which ends the run.
            if (display.framesCompleted % 3 != 0) return;
            const auto chain = chainAlone(state);
            int leftovers = 0;
            for (int y = 0; y < screenHeight; ++y)
                for (int x = 0; x < screenWidth; ++x) {
                    const int shown = services->screen.pixel(x, y);
                    if (shown == 0) continue;
                    // Colours stop at 15: with baseColour 14 and lastArm 3 the accepted range is
                    // 14 to 15, and a base above 15 accepts just 15.
                    const bool armColour = shown >= std::min(state.baseColour, Integer{15}) &&
                                           shown <= std::min(state.baseColour + state.lastArm, 15);
                    if (!chain->pixel(x, y) || !(armColour || shown == 1)) ++leftovers;
                }
            EXPECT_EQ(leftovers, 0) << "clock " << clock.hours << ":" << clock.minutes << ", frame "
                                    << display.framesCompleted << ", lastArm " << state.lastArm;
            if (++checks == 3) services->keyboard.push(KeyPress::character(characterCode::esc));
        };
        EXPECT_EQ(runProgram(*services, state, startEngine), 0);
        EXPECT_EQ(checks, 3);
        EXPECT_EQ(state.lastArm, c.lastArm);
    }
}

}  // namespace
}  // namespace whirl
