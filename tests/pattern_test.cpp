/*
 * Compares the pattern generator with a second model of it, bit for bit. GeneratorModel produces
 * the same stream of random draws, modelPattern turns them into an expected pattern, and the
 * fixture runs the real generator from the same state and compares the fields. Because both sides
 * take draws from one sequence, their order and number matter as much as the formulas: one draw
 * too many would shift what follows. Other tests search for starting states that reach the ends of
 * the ranges.
 */
#include "engine/pattern_generator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

#include "platform/memory/memory_display.h"
#include "services/services.h"

namespace whirl {
namespace {

std::uint32_t bitsOf(Single value) { return std::bit_cast<std::uint32_t>(value); }

// The generator written out from its formulas, in long double, apart from the program's code.
struct GeneratorModel {
    // Stays below 2^24 after each step, and must start equal to the value of the generator under
    // test.
    std::uint32_t state;

    long double next() {
        // The product is formed in 64 bits: both factors are below 2^24, so it stays below 2^48
        // and cannot overflow. From state 0 the next state is 12820163, a draw of about 0.764.
        // Draws can be 0 but never reach 1.
        state = static_cast<std::uint32_t>((state * 16598013ull + 12820163ull) % 16777216ull);
        return state / 16777216.0L;
    }
    // Constants are given by their single bits, so that the model uses the rounded single and not
    // the nearest long double to the decimal number.
    static long double single(std::uint32_t bits) { return std::bit_cast<float>(bits); }
    static int baseColourFor(long double draw, int lastArm) {
        // Gives 1 to 16 - lastArm, so the base colour plus lastArm never passes 16. With lastArm 7
        // a draw of 0.5 gives 0.5 x 8 + 1 = 5.
        return static_cast<int>(std::nearbyint(draw * (15 - lastArm) + single(0x3F800000u)));
    }
};

struct ExpectedArm {
    Single lengthFactor, turn, drift;
};

struct ExpectedPattern {
    // The index of the last arm, so arms holds lastArm + 1 entries.
    int lastArm = 0;
    int baseColour = 0;
    std::vector<ExpectedArm> arms;
};

// The draws come in a fixed order: arm count, base colour, then for each arm its length factor,
// turn, drift and the sign of the drift. The model is taken by reference so that the caller's
// state moves on with them.
ExpectedPattern modelPattern(GeneratorModel& model) {
    ExpectedPattern pattern;
    pattern.lastArm = static_cast<int>(std::nearbyint(model.next() * GeneratorModel::single(0x40E00000u)));
    pattern.baseColour = GeneratorModel::baseColourFor(model.next(), pattern.lastArm);
    for (int i = 0; i <= pattern.lastArm; ++i) {
        ExpectedArm arm;
        arm.lengthFactor = static_cast<Single>(model.next() * GeneratorModel::single(0x3E99999Au) +
                                               GeneratorModel::single(0x3F333333u));
        arm.turn = static_cast<Single>(model.next() * GeneratorModel::single(0x42652EDFu));
        arm.drift = static_cast<Single>(model.next() * GeneratorModel::single(0x3C23D70Au) +
                                        GeneratorModel::single(0x3C23D70Au));
        // A draw below one half makes the drift negative.
        if (std::floor(model.next() * 2.0L) == 0.0L) arm.drift = -arm.drift;
        pattern.arms.push_back(arm);
    }
    return pattern;
}

struct PatternTest : ::testing::Test {
    // Declared before services, which is built from it, so that it exists first and is destroyed
    // last.
    MemoryDisplay display;
    std::unique_ptr<Services> services = std::make_unique<Services>(display);
    DrawingState state;

    // Releases the arms of the pattern before, so that one state can serve many patterns. The
    // first call in a test does this on a state that has no pattern yet.
    void generateAfresh() {
        releaseArms(state);
        generatePattern(state, *services);
    }

    void expectPattern(const ExpectedPattern& expected, const std::string& name) {
        // Stops here on a wrong arm count, since the loop below indexes the arms by the expected
        // one.
        ASSERT_EQ(state.lastArm, expected.lastArm) << name;
        EXPECT_EQ(state.baseColour, expected.baseColour) << name;
        for (int i = 0; i <= expected.lastArm; ++i) {
            const ExpectedArm& arm = expected.arms[static_cast<std::size_t>(i)];
            EXPECT_EQ(bitsOf(state.lengthFactor[i]), bitsOf(arm.lengthFactor)) << name << " arm " << i;
            EXPECT_EQ(bitsOf(state.turn[i]), bitsOf(arm.turn)) << name << " arm " << i;
            EXPECT_EQ(bitsOf(state.drift[i]), bitsOf(arm.drift)) << name << " arm " << i;
            // The values for erasing must start out equal to those for drawing.
            EXPECT_EQ(bitsOf(state.eraseLengthFactor[i]), bitsOf(arm.lengthFactor)) << name << " arm " << i;
            EXPECT_EQ(bitsOf(state.eraseTurn[i]), bitsOf(arm.turn)) << name << " arm " << i;
        }
    }

    // The first state from which the next draws satisfy the condition.
    static std::uint32_t findState(const std::function<bool(GeneratorModel)>& fits) {
        // Tries all 2^24 states in turn. The condition gets its own copy of the model, so the
        // draws it takes do not disturb the search.
        for (std::uint32_t start = 0; start < (1u << 24); ++start)
            if (fits(GeneratorModel{start})) return start;
        ADD_FAILURE() << "no state fits";
        return 0;
    }
};

// Noon and 50 hundredths is 43200.5 seconds after midnight. Midnight is tried on a second
// Services, so that nothing left by the first seeding can play a part.
TEST_F(PatternTest, SeedGeneratorUsesTheTimeOfDay) {
    display.clock = {12, 0, 0, 50};
    seedGenerator(state, *services);
    EXPECT_EQ(services->random.value, 0x58F500u);
    auto other = std::make_unique<Services>(display);
    display.clock = {0, 0, 0, 0};
    seedGenerator(state, *other);
    EXPECT_EQ(other->random.value, 0u);
}

TEST_F(PatternTest, ValueByValueAndTheNumberOfDraws) {
    seedRandom(services->random, 43200.5);
    // Copied after seeding, so both sides start at the same point and stay in step through all 300
    // patterns.
    GeneratorModel model{services->random.value};
    std::set<int> armCounts;
    for (int n = 0; n < 300; ++n) {
        ExpectedPattern expected = modelPattern(model);
        generateAfresh();
        expectPattern(expected, "pattern " + std::to_string(n));
        // 2 + 4 x (lastArm + 1) draws, no more and no fewer.
        ASSERT_EQ(services->random.value, model.state) << "pattern " << n;
        armCounts.insert(state.lastArm);
        EXPECT_GE(state.baseColour, 1);
        EXPECT_LE(state.baseColour, 16 - state.lastArm);
        for (int i = 0; i <= state.lastArm; ++i) {
            EXPECT_GE(state.lengthFactor[i], 0.7f);
            EXPECT_LE(state.lengthFactor[i], 1.0f);
            EXPECT_LT(state.turn[i], 57.3f);
            EXPECT_GE(std::fabs(state.drift[i]), 0.01f);
            EXPECT_LE(std::fabs(state.drift[i]), 0.02f);
        }
    }
    EXPECT_EQ(armCounts, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(PatternTest, RangeEnds) {
    struct Case {
        const char* name;
        std::function<bool(GeneratorModel)> fits;
        int lastArm, baseColour;
    };
    // The conditions take the draws in the generator's order, arm count and then colour. For one
    // arm a second draw of 0.99 gives 0.99 x 15 + 1 = 15.85, colour 16; for eight arms it gives
    // 0.99 x 8 + 1 = 8.92, colour 9.
    const std::vector<Case> cases{
        {"one arm in colour 16", [](GeneratorModel m) { return m.next() * 7 < 0.5L && m.next() * 15 >= 14.5L; }, 0, 16},
        {"eight arms from colour 9", [](GeneratorModel m) { return m.next() * 7 >= 6.5L && m.next() * 8 >= 7.5L; }, 7,
         9},
        {"eight arms from colour 1", [](GeneratorModel m) { return m.next() * 7 >= 6.5L && m.next() * 8 < 0.5L; }, 7,
         1},
    };
    for (const Case& c : cases) {
        const std::uint32_t start = findState(c.fits);
        services->random.value = start;
        GeneratorModel model{start};
        ExpectedPattern expected = modelPattern(model);
        generateAfresh();
        expectPattern(expected, c.name);
        EXPECT_EQ(state.lastArm, c.lastArm) << c.name;
        EXPECT_EQ(state.baseColour, c.baseColour) << c.name;
    }
    // The top draw, 1 - 2^-24, gives a length factor of exactly 1.0.
    const std::uint32_t top = findState([](GeneratorModel m) {
        // The first two draws go to the arm count and the base colour; the third is the length
        // factor of arm 0. The two single constants add up to exactly 1, and the product falls
        // short by only about 0.3 x 2^-24, less than half the spacing of singles below 1, so the
        // result rounds up to 1.0.
        m.next();
        m.next();
        return m.next() == 1.0L - 0x1p-24L;
    });
    services->random.value = top;
    generateAfresh();
    EXPECT_EQ(state.lengthFactor[0], 1.0f);
}

// A new pattern must not reset the detail or the trace settings; they are given values here that a
// reset would change.
TEST_F(PatternTest, LeavesTheDisplayFieldsAlone) {
    state.detail = 321;
    state.traceMode = TraceMode::tip;
    state.traceTick = 123;
    state.traceBand = 7;
    generateAfresh();
    EXPECT_EQ(state.detail, 321);
    EXPECT_EQ(static_cast<Integer>(state.traceMode), 2);
    EXPECT_EQ(state.traceTick, 123);
    EXPECT_EQ(state.traceBand, 7);
}

TEST_F(PatternTest, PickBaseColourForEveryArmCount) {
    services->random.value = 0x123456;
    GeneratorModel model{services->random.value};
    for (Integer lastArm = 0; lastArm <= 7; ++lastArm) {
        state.lastArm = lastArm;
        std::set<int> seen;
        for (int n = 0; n < 2000; ++n) {
            // Takes one draw for each call and depends on lastArm, which is set by hand here; the
            // model runs on through all eight rounds without a restart.
            pickBaseColour(state, *services);
            ASSERT_EQ(state.baseColour, GeneratorModel::baseColourFor(model.next(), lastArm)) << "lastArm " << lastArm;
            seen.insert(state.baseColour);
        }
        // The number of different colours together with the lowest and highest shows that none
        // between is missed: with lastArm 7, nine colours from 1 to 9.
        EXPECT_EQ(static_cast<int>(seen.size()), 16 - lastArm) << "lastArm " << lastArm;
        EXPECT_EQ(*seen.begin(), 1);
        EXPECT_EQ(*seen.rbegin(), 16 - lastArm);
        EXPECT_EQ(state.lastArm, lastArm);
    }
}

}  // namespace
}  // namespace whirl
