// The far end of a long run: after millions of frames the turn values have drifted to about
// 2^19, where single rounding stops the drift, and within every frame the headings climb past
// 2^27 (up to about 1,250 segments of half a million radians each). Such frames are computed
// silently: no run-time error, the turns no longer move, and the headings stay below 2^31.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/frame_loop.h"
#include "platform/memory/memory_display.h"
#include "services/lifecycle.h"
#include "services/services.h"

namespace whirl {
namespace {

constexpr Single twoToThe27 = 134217728.0f;
constexpr Single twoToThe31 = 2147483648.0f;

struct Case {
    const char* name;
    Integer lastArm;
    Integer detail;
    std::array<Single, maximumArms> turn;
    std::array<Single, maximumArms> drift;
    Single lengthFactor;
};

// A drift that moves a turn away from zero stops where half the spacing of the singles exceeds
// it: at 2^19 for drifts of 0.015625..0.03125, at 2^18 for 0.0078125..0.015625. Above those
// powers of two no drift of the generator's size moves a turn either way. The turns are mostly of
// one sign, so that the headings climb past 2^27 within the frame.
const std::vector<Case> cases{
    {"five arms, the most segments per frame",
     4,
     500,
     {524288.0f, 524288.0f, 524300.5f, -600000.25f, 524288.0625f, 0, 0, 0},
     {0.0199f, 0.016f, -0.011f, -0.0125f, -0.0101f, 0, 0, 0},
     0.99f},
    {"four arms turning the other way, lengths that never shrink",
     3,
     500,
     {-524288.0f, -524288.0f, -524288.0f, -524290.0f, 0, 0, 0, 0},
     {-0.0199f, -0.0199f, -0.016f, 0.0199f, 0, 0, 0, 0},
     1.0f},
    {"eight arms, one stopped at 2^18",
     7,
     500,
     {524288.0f, 524288.125f, 550000.0f, -550000.0f, 262144.0f, 600000.0f, 700000.5f, 700000.5f},
     {0.0199f, -0.0199f, -0.0199f, 0.0199f, 0.0101f, -0.01f, 0.015f, -0.015f},
     0.99f},
};

struct LongRun : ::testing::TestWithParam<Integer> {
    MemoryDisplay display;
    std::unique_ptr<Services> services = std::make_unique<Services>(display);
    DrawingState state;

    void setUp(const Case& c) {
        state.detail = c.detail;
        state.lastArm = c.lastArm;
        state.baseColour = static_cast<Integer>(15 - c.lastArm);
        state.traceMode = static_cast<TraceMode>(GetParam());
        allocateArms(state);
        for (int i = 0; i <= c.lastArm; ++i) {
            state.turn[i] = state.eraseTurn[i] = c.turn[static_cast<std::size_t>(i)];
            state.drift[i] = c.drift[static_cast<std::size_t>(i)];
            state.lengthFactor[i] = state.eraseLengthFactor[i] = c.lengthFactor;
        }
        services->screen.open = true;
        establishNumericEnvironment();
    }
};

TEST_P(LongRun, HeadingsPastTwoToThe27AreComputedWithoutAReport) {
    constexpr int frames = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", trace mode " + std::to_string(GetParam()));
        setUp(c);
        const long before = display.framesCompleted;
        for (int frame = 0; frame < frames; ++frame) {
            ControlEntry next = ControlEntry::beginFrame;
            try {
                next = runFrame(state, *services);
            } catch (const RunTimeError& error) {
                FAIL() << "frame " << frame << " reported run-time error " << error.errorNumber << " ("
                       << errorMessage(error.errorNumber) << ")";
            }
            ASSERT_EQ(next, ControlEntry::beginFrame) << "frame " << frame;
            // The last segment's advance leaves the largest heading of the frame in each pen.
            for (const Pen* pen : {&state.drawPen, &state.erasePen}) {
                Single heading = std::fabs(pen->heading);
                EXPECT_GT(heading, twoToThe27) << "frame " << frame;
                EXPECT_LT(heading, twoToThe31) << "frame " << frame;
            }
        }
        EXPECT_EQ(display.framesCompleted - before, frames);
        for (int i = 0; i <= c.lastArm; ++i) {
            EXPECT_EQ(state.turn[i], c.turn[static_cast<std::size_t>(i)]) << "arm " << i << ": the drift moved it";
            EXPECT_EQ(state.eraseTurn[i], state.turn[i]) << "arm " << i;
        }
        releaseArms(state);
    }
}

TEST_P(LongRun, ADriftAwayFromZeroStopsAtAPowerOfTwoAndADriftTowardsZeroGoesOn) {
    // Each frame rounds the turn plus its drift to the nearest single: a whole spacing while half
    // the spacing is below the drift. 32 frames take the first two to their power of two, where
    // they stay; the third, drifting towards zero, loses 0.03125 every frame.
    const Case c{
        "",   2, 10, {524287.0f, -262143.5f, 524288.0f, 0, 0, 0, 0, 0}, {0.0199f, -0.0101f, -0.0199f, 0, 0, 0, 0, 0},
        0.99f};
    setUp(c);
    constexpr int frames = 100;
    for (int frame = 0; frame < frames; ++frame) ASSERT_EQ(runFrame(state, *services), ControlEntry::beginFrame);
    EXPECT_EQ(state.turn[0], 524288.0f);
    EXPECT_EQ(state.turn[1], -262144.0f);
    EXPECT_EQ(state.turn[2], 524284.875f);  // 524288 - 100 x 0.03125
}

INSTANTIATE_TEST_SUITE_P(EveryMode, LongRun, ::testing::Values(Integer{0}, Integer{1}, Integer{2}),
                         [](const ::testing::TestParamInfo<Integer>& mode) {
                             return "mode" + std::to_string(mode.param);
                         });

}  // namespace
}  // namespace whirl
