/*
 * Checks the random number generator, its seeding and the clock reading in seconds, comparing
 * singles by their bits where an exact value is known. A RandomState carries the sequence from
 * draw to draw: randomSingle steps it and returns the new state divided by 2^24, while seedRandom
 * overwrites only part of it, so the state before a seed still counts. The clock test stands
 * apart: it sets the time on an in-memory display and reads it back through secondsSinceMidnight.
 */
#include "services/random.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "platform/memory/memory_display.h"

namespace whirl {
namespace {

std::uint32_t bitsOf(Single value) { return std::bit_cast<std::uint32_t>(value); }

TEST(RandomSingle, KnownSequences) {
    struct Case {
        const char* name;
        // A flag, because 0 is a seed of its own: it gives state 0, not the starting state.
        bool seeded;
        double seed;
        std::uint32_t seededState;
        std::vector<std::uint32_t> states;
        std::vector<double> about;
    };
    // For 43200.5 the double's upper half is 0x40E51810; 0x40E5 xor 0x1810 is 0x58F5, which lands
    // in bits 8 to 23 as 0x58F500.
    const std::vector<Case> cases{
        {"unseeded",
         false,
         0,
         randomStartState,
         {11837123, 8949370, 9722709},
         {0.7055475116, 0.5334240198, 0.5795186162}},
        {"seed 0.0", true, 0.0, 0, {12820163, 6000250, 1792853}, {0.7641412616, 0.3576427698, 0.1068623662}},
        {"seed 43200.5",
         true,
         43200.5,
         0x58F500,
         {13418435, 273274, 13993045},
         {0.7998010516, 0.0162883997, 0.8340504766}},
        {"seed 1.0", true, 1.0, 0x3FF000, {}, {}},
    };
    for (const Case& c : cases) {
        RandomState random;
        EXPECT_EQ(random.value, 327680u) << c.name;
        if (c.seeded) seedRandom(random, c.seed);
        EXPECT_EQ(random.value, c.seededState) << c.name;
        for (std::size_t n = 0; n < c.states.size(); ++n) {
            Single value = randomSingle(random);
            EXPECT_EQ(random.value, c.states[n]) << c.name << " draw " << n;
            // A state below 2^24 fits a single's 24-bit significand and ldexp changes only the
            // exponent, so the expected value is exact and the bits can be compared.
            EXPECT_EQ(bitsOf(value), bitsOf(std::ldexp(static_cast<Single>(c.states[n]), -24)))
                << c.name << " draw " << n;
            EXPECT_NEAR(value, c.about[n], 1e-9) << c.name << " draw " << n;
        }
    }
}

TEST(RandomSingle, FullPeriodWithinZeroToOne) {
    RandomState random;
    random.value = 0;
    Single lowest = 1, highest = 0;
    std::uint32_t period = 0;
    // Counts the draws until state 0 comes back; the bound ends the loop after 2^24 + 1 draws if
    // it never does.
    do {
        Single value = randomSingle(random);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
        ++period;
    } while (random.value != 0 && period <= (1u << 24));
    EXPECT_EQ(period, 1u << 24);
    EXPECT_EQ(lowest, 0.0f);
    // The largest state, 2^24 - 1, gives the largest single below 1, so no draw rounds up to 1.
    EXPECT_EQ(highest, 1.0f - std::ldexp(1.0f, -24));
}

TEST(SeedRandom, ReplacesBitsEightToTwentyThreeOnly) {
    RandomState random;
    random.value = 0x1234AB;
    seedRandom(random, 1.0);
    // 1.0 puts 0x3FF0 into the upper two bytes; the low byte AB stays.
    EXPECT_EQ(random.value, 0x3FF0ABu);
    // The lower 32 bits of the double do not count: 1 + 2^-52 seeds like 1.
    random.value = 0;
    seedRandom(random, std::nextafter(1.0, 2.0));
    EXPECT_EQ(random.value, 0x3FF000u);
    // The sign is part of the upper half: -1.0 has 0xBFF00000.
    seedRandom(random, -1.0);
    EXPECT_EQ(random.value, 0xBFF000u);
}

TEST(SecondsSinceMidnight, ExamplesAndEveryHundredth) {
    struct Case {
        TimeOfDay time;
        Single expected;
    };
    MemoryDisplay display;
    for (Case c : {Case{{0, 0, 0, 0}, 0.0f},
                   {{12, 0, 0, 50}, 43200.5f},
                   {{23, 59, 59, 99}, 86399.9921875f},
                   {{0, 0, 0, 1}, 0.01f},
                   {{18, 12, 16, 0}, 65536.0f}}) {
        display.clock = c.time;
        EXPECT_EQ(bitsOf(secondsSinceMidnight(display)), bitsOf(c.expected))
            << c.time.hours << ":" << c.time.minutes << ":" << c.time.seconds << "." << c.time.hundredths;
    }
    // Every hundredth of the day gives a larger single, the one nearest to N / 100 (100 x a
    // single and N are exact in long double, so the distances compare exactly).
    Single previous = -1;
    for (int n = 0; n < 8640000; ++n) {
        display.clock = {n / 360000, n / 6000 % 60, n / 100 % 60, n % 100};
        Single t = secondsSinceMidnight(display);
        auto distance = [n](Single v) { return std::fabs(100.0L * static_cast<long double>(v) - n); };
        bool nearest =
            distance(t) <= distance(std::nextafter(t, 1e9f)) && distance(t) <= distance(std::nextafter(t, -1e9f));
        // Written as a negation so that a NaN fails too; the break keeps one fault from being
        // reported millions of times.
        if (!(t > previous) || !nearest) {
            ADD_FAILURE() << "hundredth " << n << " gives " << t;
            break;
        }
        previous = t;
    }
}

}  // namespace
}  // namespace whirl
