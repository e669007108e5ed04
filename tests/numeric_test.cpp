#include "services/numeric.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace whirl {
namespace {

TEST(RoundToInteger, TiesToEvenAndLimits) {
    struct Case {
        Extended value;
        int expected;
    };
    for (Case c : {Case{0.5L, 0},
                   {1.5L, 2},
                   {2.5L, 2},
                   {3.5L, 4},
                   {-2.5L, -2},
                   {-0.4L, 0},
                   {131.25L, 131},
                   {112.5L, 112},
                   {62.5L, 62},
                   {32767.4L, 32767},
                   {-32768.5L, -32768}}) {
        EXPECT_EQ(roundToInteger(c.value), c.expected) << "value " << static_cast<double>(c.value);
    }
    for (Extended bad : {32767.5L, -32768.6L, static_cast<Extended>(INFINITY), static_cast<Extended>(NAN)}) {
        try {
            roundToInteger(bad);
            ADD_FAILURE() << "no fault for " << static_cast<double>(bad);
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.errorNumber, overflowError);
        }
    }
    EXPECT_FALSE(std::signbit(static_cast<double>(roundToInteger(-0.4L))));
}

TEST(FloorToWhole, StaysReal) {
    EXPECT_EQ(compareReals(floorToWhole(static_cast<Extended>(0.9999999f)), 0.0L), Order::equal);
    EXPECT_EQ(compareReals(floorToWhole(1.0L), 0.0L), Order::greater);
    EXPECT_EQ(floorToWhole(-0.5L), -1.0L);
    EXPECT_TRUE(std::signbit(floorToWhole(-0.0L)));
}

TEST(SineCosine, ReductionConstantIsQuarterPiToSixtyFourBits) {
    Extended c = reductionConstant();
    int exponent = 0;
    Extended fraction = std::frexp(c, &exponent);
    EXPECT_EQ(exponent, 0);
    EXPECT_EQ(static_cast<unsigned long long>(std::ldexp(fraction, 64)), 0xC90FDAA22168C235ull);
}

TEST(SineCosine, SignedZeroAndEvenness) {
    EXPECT_TRUE(std::signbit(sine(-0.0L)));
    EXPECT_EQ(sine(-0.0L), 0.0L);
    EXPECT_EQ(cosine(-0.0L), 1.0L);
    for (Single h : {0.1f, 1.5707965f, 3.0f, 100.0f, 9.9483786f, 12345.678f, 6.6e8f, 2147483648.0f}) {
        EXPECT_EQ(cosine(-static_cast<Extended>(h)), cosine(h)) << h;
        EXPECT_EQ(sine(-static_cast<Extended>(h)), -sine(h)) << h;
    }
}

TEST(SineCosine, AccurateAcrossOctants) {
    for (Extended x = 0.01L; x < 50.0L; x += 0.37L) {
        EXPECT_LT(std::fabs(sine(x) - std::sin(x)), 1e-18L) << static_cast<double>(x);
        EXPECT_LT(std::fabs(cosine(x) - std::cos(x)), 1e-18L) << static_cast<double>(x);
    }
}

TEST(SineCosine, RangeLimitIsTwoToThe31) {
    EXPECT_NO_THROW(sine(2147483648.0L));
    Single above = std::nextafter(2147483648.0f, INFINITY);
    EXPECT_EQ(static_cast<double>(above), 2147483904.0);
    for (Extended bad : {static_cast<Extended>(above), static_cast<Extended>(INFINITY), static_cast<Extended>(NAN)}) {
        try {
            cosine(bad);
            ADD_FAILURE() << "no fault for " << static_cast<double>(bad);
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.errorNumber, illegalFunctionCall);
        }
    }
}

TEST(SineCosine, SingleArgumentsGiveWhatTheirWidenedValuesGive) {
    // The frame loop hands singles, whose bits take another way in; subnormal singles are normal
    // Extended values and are computed, not passed through.
    std::vector<Single> singles = {0.0f,         -0.0f,  1e-45f,        -1e-40f,       1.17549435e-38f,
                                   0.785398185f, 1.0f,   -3.0f,         100.0f,        9.9483786f,
                                   134217728.0f, 6.6e8f, 2147483520.0f, 2147483648.0f, -2147483648.0f};
    std::uint32_t bits = 0x2F000000u;
    for (int i = 0; i < 2000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        const Single value = std::bit_cast<Single>(bits & 0xCFFFFFFFu);  // magnitudes below 2^32
        if (std::fabs(value) <= 2147483648.0f) singles.push_back(value);
    }
    for (Single x : singles) {
        const SineCosine fromSingle = sineAndCosine(x);
        const SineCosine fromExtended = sineAndCosine(widen(x));
        EXPECT_TRUE(fromSingle.sine == fromExtended.sine && fromSingle.cosine == fromExtended.cosine) << x;
        EXPECT_EQ(std::signbit(fromSingle.sine), std::signbit(fromExtended.sine)) << x;
        EXPECT_EQ(std::signbit(fromSingle.cosine), std::signbit(fromExtended.cosine)) << x;
    }
    EXPECT_EQ(sineAndCosine(1e-45f).sine, static_cast<Extended>(1e-45f));
    for (Single bad : {2147483904.0f, -2147483904.0f, INFINITY, -INFINITY, NAN}) {
        try {
            sineAndCosine(bad);
            ADD_FAILURE() << "no fault for " << bad;
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.errorNumber, illegalFunctionCall);
        }
    }
}

TEST(Arithmetic, SubnormalLengthsStaySilent) {
    struct Case {
        std::uint32_t factorBits;
        int subnormalAfter;
        std::uint32_t finalBits;
        int finalAfter;
    };
    for (Case c : {Case{0x3F333333u, 258, 1u, 301}, Case{0x3F7D70A4u, 9149, 50u, 0}}) {
        establishNumericEnvironment();
        Single factor = std::bit_cast<Single>(c.factorBits);
        Single length = 100.0f;
        int firstSubnormal = 0;
        int reachedFinal = 0;
        for (int n = 1; n <= 20000; ++n) {
            length = roundToSingle(static_cast<Extended>(factor) * static_cast<Extended>(length));
            checkArithmetic(length);
            if (!firstSubnormal && std::fpclassify(length) == FP_SUBNORMAL) firstSubnormal = n;
            if (!reachedFinal && std::bit_cast<std::uint32_t>(length) == c.finalBits) reachedFinal = n;
        }
        EXPECT_EQ(firstSubnormal, c.subnormalAfter);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(length), c.finalBits);
        if (c.finalAfter) {
            EXPECT_EQ(reachedFinal, c.finalAfter);
        }
    }
}

TEST(Arithmetic, FatalFaultsAreReported) {
    establishNumericEnvironment();
    volatile Single big = 3e38f;
    volatile Single nothing = 0.0f;
    volatile Single one = 1.0f;
    auto numberOf = [](auto compute) {
        try {
            compute();
        } catch (const RunTimeError& error) {
            return error.errorNumber;
        }
        return 0;
    };
    EXPECT_EQ(numberOf([&] { checkArithmetic(roundToSingle(widen(big) * 10.0L)); }), overflowError);
    EXPECT_EQ(numberOf([&] { checkArithmetic(roundToSingle(widen(one) / widen(nothing))); }), divisionByZero);
    EXPECT_EQ(numberOf([&] { checkArithmetic(roundToSingle(widen(nothing) / widen(nothing))); }), overflowError);
    EXPECT_EQ(numberOf([&] { checkArithmetic(roundToSingle(widen(one) / 3.0L)); }), 0);
}

TEST(Arithmetic, StoresRoundHalfwaySumsToEven) {
    // 1 + 2^-24 lies halfway between 1 and the next single; so does 1 + 3 x 2^-24 between its two.
    struct Case {
        Extended sum;
        std::uint32_t storedBits;
    };
    for (Case c : {Case{1.0L + 0x1p-24L, 0x3F800000u},
                   {1.0L + 0x3p-24L, 0x3F800002u},
                   {-1.0L - 0x1p-24L, 0xBF800000u},
                   {16777217.0L, 0x4B800000u},
                   {16777219.0L, 0x4B800002u}}) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(roundToSingle(c.sum)), c.storedBits) << static_cast<double>(c.sum);
    }
    // The sum itself is formed in Extended: two singles whose float sum would round first.
    volatile Single big = 16777216.0f, one = 1.0f;
    EXPECT_EQ(widen(big) + widen(one), 16777217.0L);
}

TEST(CompareReals, NotANumberIsAnInvalidOperation) {
    EXPECT_EQ(compareReals(-0.0L, 0.0L), Order::equal);
    EXPECT_EQ(compareReals(-1.0L, 0.0L), Order::less);
    try {
        compareReals(static_cast<Extended>(NAN), 0.0L);
        ADD_FAILURE() << "no fault for a NaN";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.errorNumber, overflowError);
    }
}

}  // namespace
}  // namespace whirl
