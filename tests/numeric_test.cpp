/*
 * Checks the arithmetic on Extended and Single values against known results: rounding to whole
 * numbers, flooring, sine and cosine, storing as Single, fault reporting and comparison. Operands
 * are widened to Extended, run through an operation, and judged by bit pattern where exactness
 * matters or through long double where a small error is allowed. Input that must fault is expected
 * to throw a RunTimeError with a given number, so those tests catch it and record a failure when
 * nothing is thrown. The tests that call checkArithmetic first call establishNumericEnvironment.
 */
#include "services/numeric.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace whirl {
namespace {

// Exact: every double is an Extended.
Extended real(double value) { return widenDouble(value); }

// Stricter than compareReals, which finds -0.0 and 0.0 equal: here they differ in the sign bit of
// signExponent.
bool sameBits(Extended a, Extended b) {
    const ExtendedBits x = bitsOfExtended(a), y = bitsOfExtended(b);
    return x.significand == y.significand && x.signExponent == y.signExponent;
}

// The value, exactly where long double holds 64 bits (the x87 format, binary128).
long double toLongDouble(Extended value) {
    const ExtendedBits bits = bitsOfExtended(value);
    // The significand is a whole number whose top bit weighs 2^63, and the exponent is biased by
    // 16383. For 1.0 they are 2^63 and 16383, so the result is 2^63 x 2^-63 = 1. The sign, bit 15
    // of signExponent, is masked off here and applied on return.
    const long double magnitude =
        std::ldexp(static_cast<long double>(bits.significand), (bits.signExponent & 0x7FFF) - 16383 - 63);
    return (bits.signExponent & 0x8000) ? -magnitude : magnitude;
}

// Halves go to the even neighbour, and the range is judged after rounding: 32767.4 becomes 32767
// and -32768.5 becomes -32768, which fit, while 32767.5 goes to 32768 and -32768.6 to -32769,
// which do not. Infinity and NaN must give the same fault.
TEST(RoundToInteger, TiesToEvenAndLimits) {
    struct Case {
        Extended value;
        int expected;
    };
    for (Case c : {Case{real(0.5), 0},
                   {real(1.5), 2},
                   {real(2.5), 2},
                   {real(3.5), 4},
                   {real(-2.5), -2},
                   {real(-0.4), 0},
                   {real(131.25), 131},
                   {real(112.5), 112},
                   {real(62.5), 62},
                   {real(32767.4), 32767},
                   {real(-32768.5), -32768}}) {
        EXPECT_EQ(roundToInteger(c.value), c.expected) << "value " << toLongDouble(c.value);
    }
    for (Extended bad : {real(32767.5), real(-32768.6), real(INFINITY), real(NAN)}) {
        try {
            roundToInteger(bad);
            ADD_FAILURE() << "no fault for " << toLongDouble(bad);
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.errorNumber, overflowError);
        }
    }
    // The comparison with 0 above would also accept a negative zero, so the sign is looked at
    // separately.
    EXPECT_FALSE(std::signbit(static_cast<double>(roundToInteger(real(-0.4)))));
}

// Flooring goes down and not towards zero, so -0.5 gives -1. Negative zero must keep its sign,
// which sameBits can see and compareReals cannot.
TEST(FloorToWhole, StaysReal) {
    EXPECT_EQ(compareReals(floorToWhole(widen(0.9999999f)), widenWhole(0)), Order::equal);
    EXPECT_EQ(compareReals(floorToWhole(widenWhole(1)), widenWhole(0)), Order::greater);
    EXPECT_TRUE(sameBits(floorToWhole(real(-0.5)), widenWhole(-1)));
    EXPECT_TRUE(sameBits(floorToWhole(real(-0.0)), real(-0.0)));
}

TEST(SineCosine, ReductionConstantIsQuarterPiToSixtyFourBits) {
    const ExtendedBits c = bitsOfExtended(reductionConstant());
    EXPECT_EQ(c.significand, 0xC90FDAA22168C235ull);
    EXPECT_EQ(c.signExponent, 16383 - 1);  // 0xC90FDAA22168C235 x 2^-64
}

TEST(SineCosine, SignedZeroAndEvenness) {
    EXPECT_TRUE(sameBits(sine(real(-0.0)), real(-0.0)));
    EXPECT_TRUE(sameBits(cosine(real(-0.0)), widenWhole(1)));
    for (Single h : {0.1f, 1.5707965f, 3.0f, 100.0f, 9.9483786f, 12345.678f, 6.6e8f, 2147483648.0f}) {
        EXPECT_TRUE(sameBits(cosine(-widen(h)), cosine(widen(h)))) << h;
        EXPECT_TRUE(sameBits(sine(-widen(h)), -sine(widen(h)))) << h;
    }
}

// The step of 0.37 is less than half of a quarter pi (about 0.785), so no octant below 50 is
// stepped over. The bound 1e-18 is about 18 times 2^-64, the spacing of 64-bit significands just
// below 1.
TEST(SineCosine, AccurateAcrossOctants) {
    for (double x = 0.01; x < 50.0; x += 0.37) {
        const long double wide = x;
        EXPECT_LT(std::fabs(toLongDouble(sine(real(x))) - std::sin(wide)), 1e-18L) << x;
        EXPECT_LT(std::fabs(toLongDouble(cosine(real(x))) - std::cos(wide)), 1e-18L) << x;
    }
}

TEST(SineCosine, RangeLimitIsTwoToThe31) {
    EXPECT_NO_THROW(sine(widenWhole(2147483648)));
    // Singles between 2^31 and 2^32 lie 2^(31 - 23) = 256 apart, so the first one past the limit
    // is 2147483648 + 256 = 2147483904.
    Single above = std::nextafter(2147483648.0f, INFINITY);
    EXPECT_EQ(static_cast<double>(above), 2147483904.0);
    for (Extended bad : {widen(above), widen(INFINITY), widen(NAN)}) {
        try {
            cosine(bad);
            ADD_FAILURE() << "no fault for " << toLongDouble(bad);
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
    // A fixed start and unsigned arithmetic, which wraps at 2^32, give the same sequence in each
    // run.
    std::uint32_t bits = 0x2F000000u;
    for (int i = 0; i < 2000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        const Single value = std::bit_cast<Single>(bits & 0xCFFFFFFFu);  // magnitudes below 2^32
        // Larger magnitudes would raise the range fault instead of giving values to compare; 2^31
        // itself is still allowed.
        if (std::fabs(value) <= 2147483648.0f) singles.push_back(value);
    }
    for (Single x : singles) {
        const SineCosine fromSingle = sineAndCosine(x);
        const SineCosine fromExtended = sineAndCosine(widen(x));
        // Bit for bit, so the signs of zeros too.
        EXPECT_TRUE(sameBits(fromSingle.sine, fromExtended.sine)) << x;
        EXPECT_TRUE(sameBits(fromSingle.cosine, fromExtended.cosine)) << x;
    }
    // The next term of the sine, x^3 / 6, is far below the last bit of so small an x, so the sine
    // is x itself.
    EXPECT_TRUE(sameBits(sineAndCosine(1e-45f).sine, widen(1e-45f)));
    for (Single bad : {2147483904.0f, -2147483904.0f, INFINITY, -INFINITY, NAN}) {
        try {
            sineAndCosine(bad);
            ADD_FAILURE() << "no fault for " << bad;
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.errorNumber, illegalFunctionCall);
        }
    }
}

// A length shrunk again and again passes into the subnormal singles, and checkArithmetic must not
// throw there. It never reaches zero but sticks where rounding gives back the same number of
// smallest units: with a factor of about 0.7, 1 unit becomes 0.7 and rounds to 1; with one just
// above 0.99, 50 units become just over 49.5 and round to 50.
TEST(Arithmetic, SubnormalLengthsStaySilent) {
    struct Case {
        std::uint32_t factorBits;
        int subnormalAfter;
        std::uint32_t finalBits;
        // Zero means that the step at which the final value is reached is not checked.
        int finalAfter;
    };
    for (Case c : {Case{0x3F333333u, 258, 1u, 301}, Case{0x3F7D70A4u, 9149, 50u, 0}}) {
        establishNumericEnvironment();
        Single factor = std::bit_cast<Single>(c.factorBits);
        Single length = 100.0f;
        int firstSubnormal = 0;
        int reachedFinal = 0;
        for (int n = 1; n <= 20000; ++n) {
            length = roundToSingle(widen(factor) * widen(length));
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
    // Volatile makes the operands be read at run time, so the compiler cannot work out the results
    // beforehand.
    volatile Single big = 3e38f;
    volatile Single nothing = 0.0f;
    volatile Single one = 1.0f;
    // Gives the number of the fault that compute throws, or 0 when it throws none.
    auto numberOf = [](auto compute) {
        try {
            compute();
        } catch (const RunTimeError& error) {
            return error.errorNumber;
        }
        return 0;
    };
    // The product, 3e39, is within the range of Extended but past the largest single, about
    // 3.4e38, so it overflows on being stored. Below, 0 / 0 is expected to report overflow and not
    // division by zero, and the inexact 1 / 3 must pass without a fault.
    EXPECT_EQ(numberOf([&] { checkArithmetic(roundToSingle(widen(big) * widenWhole(10))); }), overflowError);
    EXPECT_EQ(numberOf([&] { checkArithmetic(roundToSingle(widen(one) / widen(nothing))); }), divisionByZero);
    EXPECT_EQ(numberOf([&] { checkArithmetic(roundToSingle(widen(nothing) / widen(nothing))); }), overflowError);
    EXPECT_EQ(numberOf([&] { checkArithmetic(roundToSingle(widen(one) / widenWhole(3))); }), 0);
}

TEST(Arithmetic, StoresRoundHalfwaySumsToEven) {
    // 1 + 2^-24 lies halfway between 1 and the next single; so does 1 + 3 x 2^-24 between its two.
    struct Case {
        Extended sum;
        std::uint32_t storedBits;
    };
    // The even neighbour is the one whose bits end in 0: 1 + 3 x 2^-24 lies between 0x3F800001 and
    // 0x3F800002 and goes up to the second. At 2^24 singles are 2 apart, so 16777217 goes down to
    // 16777216 and 16777219 up to 16777220.
    for (Case c : {Case{real(1.0 + 0x1p-24), 0x3F800000u},
                   {real(1.0 + 0x3p-24), 0x3F800002u},
                   {real(-1.0 - 0x1p-24), 0xBF800000u},
                   {widenWhole(16777217), 0x4B800000u},
                   {widenWhole(16777219), 0x4B800002u}}) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(roundToSingle(c.sum)), c.storedBits) << toLongDouble(c.sum);
    }
    // The sum itself is formed in Extended: two singles whose float sum would round first.
    volatile Single big = 16777216.0f, one = 1.0f;
    EXPECT_TRUE(sameBits(widen(big) + widen(one), widenWhole(16777217)));
}

// A NaN has no order, so comparing it must throw, with the same number that 0 / 0 gives, and not
// return one of the orders.
TEST(CompareReals, NotANumberIsAnInvalidOperation) {
    EXPECT_EQ(compareReals(real(-0.0), real(0.0)), Order::equal);
    EXPECT_EQ(compareReals(widenWhole(-1), real(0.0)), Order::less);
    try {
        compareReals(real(NAN), real(0.0));
        ADD_FAILURE() << "no fault for a NaN";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.errorNumber, overflowError);
    }
}

}  // namespace
}  // namespace whirl
