// The integer sine and cosine against MPFR: the exact reduction by c, then sin and cos of the reduced
// angle correctly rounded to 64 bits; the true sin a and cos a within the error of reducing by c
// instead of pi/4; the two sums inside and the anchors' table; and the x87 unit's fsincos on the same
// reduced angles.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "services/sine_cosine.h"
#include "tests/mpfr_reference.h"
#include "tests/x87_sine_cosine.h"

namespace whirl {
namespace {

using reference::describe;
using reference::Real;
using reference::sameBits;

constexpr ExtendedBits quarterPi{0xC90FDAA22168C235u, 16382};
constexpr std::uint16_t negative = 0x8000;

ExtendedBits fromSingle(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {(std::uint64_t{bits & 0x7FFFFFu} | 0x800000u) << 40,
            static_cast<std::uint16_t>((bits >> 23) - 127 + 16383)};
}

// sin a and cos a by the program's reduction: the exact quotient q by c and remainder, the octant,
// sin and cos of the reduced angle t to 320 bits, and those rounded once to 64 bits.
struct ReferenceSineCosine {
    explicit ReferenceSineCosine(ExtendedBits magnitude) {
        Real a, c, q, r;
        reference::setFromBits(a, magnitude);
        reference::setFromBits(c, quarterPi);
        // 320 bits settle the floor: a nonzero remainder is at least 2^-64 c.
        mpfr_div(q, a, c, MPFR_RNDZ);
        mpfr_floor(q, q);
        quotient = mpfr_get_ui(q, MPFR_RNDN);
        mpfr_mul(r, q, c, MPFR_RNDN);  // both exact: 96 bits at most
        mpfr_sub(r, a, r, MPFR_RNDN);
        if (quotient & 1)
            mpfr_sub(angle, c, r, MPFR_RNDN);
        else
            mpfr_set(angle, r, MPFR_RNDN);
        Real s, k;
        mpfr_sin(s, angle, MPFR_RNDN);
        mpfr_cos(k, angle, MPFR_RNDN);
        const unsigned octant = quotient & 7;
        const bool exchange = ((octant + 1) & 2u) != 0;
        mpfr_set(sine, exchange ? k : s, MPFR_RNDN);
        mpfr_set(cosine, exchange ? s : k, MPFR_RNDN);
        if (octant & 4u) mpfr_neg(sine, sine, MPFR_RNDN);
        if ((octant + 2) & 4u) mpfr_neg(cosine, cosine, MPFR_RNDN);
        Real rounded(64);
        mpfr_set(rounded, sine, MPFR_RNDN);
        bits.sine = reference::bitsOf(rounded);
        mpfr_set(rounded, cosine, MPFR_RNDN);
        bits.cosine = reference::bitsOf(rounded);
    }

    unsigned long quotient;
    Real angle, sine, cosine;
    ReducedSineCosine bits;
};

// Random magnitudes of three kinds: below c (the reduced range itself, often near its top, where the
// series converge slowest, and down to tiny angles), full 64-bit significands up to 2^31, and singles
// up to 2^31 (the program's own arguments).
std::vector<ExtendedBits> randomMagnitudes(int count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<ExtendedBits> magnitudes;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t significand = random() | std::uint64_t{1} << 63;
        if (i % 3 == 0) {
            const int below = i % 2 ? 1 + static_cast<int>(random() % 80) : 1;
            const std::uint64_t top = below == 1 ? quarterPi.significand : ~std::uint64_t{0};
            magnitudes.push_back({std::min(significand, top), static_cast<std::uint16_t>(16383 - below)});
        } else if (i % 3 == 1) {
            magnitudes.push_back({significand, static_cast<std::uint16_t>(16383 + random() % 31)});
        } else {
            const int exponent = static_cast<int>(random() % 55) - 24;  // 2^-24 up to 2^31
            magnitudes.push_back(
                fromSingle(std::ldexp(static_cast<float>((random() >> 40) | 1u << 23), exponent - 23)));
        }
    }
    return magnitudes;
}

TEST(IntegerSineCosine, CorrectlyRoundedOverTheReducedRangeAndUpToTwoToThe31) {
    const std::vector<ExtendedBits> magnitudes = randomMagnitudes(60000 * reference::randomCaseScale(), 1);
    double worstUlps = 0;
    int wrong = 0;
    for (ExtendedBits magnitude : magnitudes) {
        const ReducedSineCosine got = sineAndCosineOfMagnitude(magnitude);
        const ReferenceSineCosine expected(magnitude);
        if (!sameBits(got.sine, expected.bits.sine) || !sameBits(got.cosine, expected.bits.cosine)) {
            if (++wrong <= 5)
                ADD_FAILURE() << describe(magnitude) << ": " << describe(got.sine) << " " << describe(got.cosine)
                              << ", expected " << describe(expected.bits.sine) << " " << describe(expected.bits.cosine);
        }
        worstUlps = std::max({worstUlps, reference::errorInUlps(got.sine, expected.sine),
                              reference::errorInUlps(got.cosine, expected.cosine)});
    }
    EXPECT_EQ(wrong, 0) << "of " << magnitudes.size();
    EXPECT_LE(worstUlps, 0.5);
    std::printf("%zu magnitudes: largest error %.9f ulp\n", magnitudes.size(), worstUlps);
}

TEST(IntegerSineCosine, WithinTheReductionErrorOfTheTrueValues) {
    // c - pi/4, the error of the reduced angle per unit of the quotient.
    Real pi, excess;
    mpfr_const_pi(pi, MPFR_RNDN);
    reference::setFromBits(excess, quarterPi);
    mpfr_div_2ui(pi, pi, 2, MPFR_RNDN);
    mpfr_sub(excess, excess, pi, MPFR_RNDN);
    const double perQuotient = mpfr_get_d(excess, MPFR_RNDN);
    EXPECT_NEAR(perQuotient, 1.25e-20, 0.02e-20);

    std::vector<ExtendedBits> magnitudes = randomMagnitudes(30000 * reference::randomCaseScale(), 2);
    magnitudes.push_back(fromSingle(2147483648.0f));
    magnitudes.push_back(fromSingle(134217728.0f));
    double worstBelow27 = 0, worstBelow31 = 0;
    for (ExtendedBits magnitude : magnitudes) {
        const ReducedSineCosine got = sineAndCosineOfMagnitude(magnitude);
        const ReferenceSineCosine reduced(magnitude);
        Real a, trueSine, trueCosine, value, difference;
        reference::setFromBits(a, magnitude);
        mpfr_sin_cos(trueSine, trueCosine, a, MPFR_RNDN);
        const double allowed = static_cast<double>(reduced.quotient) * perQuotient * 1.0001 + 0x1p-64;
        for (auto [bits, exact] : {std::pair{got.sine, &trueSine}, std::pair{got.cosine, &trueCosine}}) {
            reference::setFromBits(value, bits);
            mpfr_sub(difference, value, *exact, MPFR_RNDN);
            const double error = std::fabs(mpfr_get_d(difference, MPFR_RNDN));
            EXPECT_LE(error, allowed) << describe(magnitude) << ", quotient " << reduced.quotient;
            double& worst = mpfr_cmp_ui_2exp(a, 1, 27) <= 0 ? worstBelow27 : worstBelow31;
            worst = std::max(worst, error);
        }
    }
    EXPECT_LT(worstBelow27, 2.2e-12);
    EXPECT_LT(worstBelow31, 3.5e-11);
    std::printf("largest error against the true values: %.3g up to 2^27, %.3g up to 2^31\n", worstBelow27,
                worstBelow31);
}

// An Extended near k c: the nearest below (or k c itself when it fits 64 bits) and the next above.
std::pair<ExtendedBits, ExtendedBits> aroundMultipleOfQuarterPi(unsigned k) {
    const trigonometry::Wide product = trigonometry::Wide{quarterPi.significand} * k;
    int length = 0;
    for (trigonometry::Wide p = product; p != 0; p >>= 1) ++length;
    const int shift = length - 64;
    const auto below = static_cast<std::uint64_t>(product >> shift);
    const auto exponent = static_cast<std::uint16_t>(16382 + shift);
    // below + 1 does not carry into a new binade for k up to 2^31.
    return {{below, exponent}, {below + 1, exponent}};
}

// Magnitudes beside each anchor k / 128 of the quick sums (k = 1 .. 100), below c: the anchor itself,
// the next Extended above it, and the next below, the top of the anchor below, where the rest b comes
// next to 1/128 and the anchors' error bound is largest.
std::vector<ExtendedBits> besideAnchors() {
    std::vector<ExtendedBits> magnitudes;
    for (unsigned k = 1; k <= 100; ++k) {
        const int top = std::bit_width(k) - 1;
        const ExtendedBits anchor{std::uint64_t{k} << (63 - top), static_cast<std::uint16_t>(16383 - 7 + top)};
        magnitudes.push_back(anchor);
        magnitudes.push_back({anchor.significand + 1, anchor.signExponent});
        magnitudes.push_back(anchor.significand == std::uint64_t{1} << 63
                                 ? ExtendedBits{~std::uint64_t{0}, static_cast<std::uint16_t>(anchor.signExponent - 1)}
                                 : ExtendedBits{anchor.significand - 1, anchor.signExponent});
    }
    return magnitudes;
}

TEST(IntegerSineCosine, EdgeCases) {
    std::vector<ExtendedBits> cases = {
        {std::uint64_t{1} << 63, 1},              // the smallest normal Extended: sin t = t, cos t = 1
        {std::uint64_t{1} << 63, 16383 - 64},     // 2^-64
        {0xFFFFFFFFFFFFFFFFu, 16383 - 33},        // just below 2^-32, where sin t stops being t
        {std::uint64_t{1} << 63, 16383 - 32},     // 2^-32
        {std::uint64_t{1} << 63, 16383 - 31},     // 2^-31
        {std::uint64_t{1} << 63, 16382},          // 0.5
        {quarterPi.significand - 1, 16382},       // just below c: t = a
        quarterPi,                                // c: quotient 1, t = c
        {quarterPi.significand + 1, 16382},       // t = c - 2^-64
        {std::uint64_t{1} << 63, 16383},          // 1
        fromSingle(0.785398185253143310546875f),  // the single nearest pi/4, above c
        fromSingle(134217728.0f),                 // 2^27
        fromSingle(2147483520.0f),                // the largest single below 2^31
        fromSingle(2147483648.0f),                // 2^31
        {0xFFFFFFFFFFFFFFFFu, 16383 + 30},        // the largest Extended below 2^31
    };
    // Powers of two times c are Extended values with a zero remainder; their neighbours leave t = 2^-64
    // or t = c - 2^-64 (and more, as the spacing grows).
    for (unsigned k = 1; k <= 31; ++k) {
        const ExtendedBits exact{quarterPi.significand, static_cast<std::uint16_t>(16382 + k)};
        cases.push_back(exact);
        cases.push_back({exact.significand - 1, exact.signExponent});
        cases.push_back({exact.significand + 1, exact.signExponent});
    }
    // Every octant boundary up to 24 c, and a few far out.
    for (unsigned k : {3u, 5u, 6u, 7u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 17u, 23u, 1000001u, 2734261101u}) {
        auto [below, above] = aroundMultipleOfQuarterPi(k);
        cases.push_back(below);
        cases.push_back(above);
    }
    for (ExtendedBits magnitude : besideAnchors()) cases.push_back(magnitude);
    for (ExtendedBits magnitude : cases) {
        const ReducedSineCosine got = sineAndCosineOfMagnitude(magnitude);
        const ReferenceSineCosine expected(magnitude);
        EXPECT_TRUE(sameBits(got.sine, expected.bits.sine))
            << describe(magnitude) << ": sine " << describe(got.sine) << ", expected " << describe(expected.bits.sine);
        EXPECT_TRUE(sameBits(got.cosine, expected.bits.cosine))
            << describe(magnitude) << ": cosine " << describe(got.cosine) << ", expected "
            << describe(expected.bits.cosine);
    }

    // A zero reduced angle: the octant's negation makes -0.
    struct Zero {
        unsigned power;  // a = 2^power c
        ExtendedBits sine, cosine;
    };
    const ExtendedBits one{std::uint64_t{1} << 63, 16383};
    for (Zero z : {Zero{1, one, {0, negative}}, Zero{2, {0, negative}, {one.significand, 16383 | negative}},
                   Zero{3, {0, 0}, one}}) {
        const ExtendedBits magnitude{quarterPi.significand, static_cast<std::uint16_t>(16382 + z.power)};
        const ReducedSineCosine got = sineAndCosineOfMagnitude(magnitude);
        EXPECT_TRUE(sameBits(got.sine, z.sine)) << "2^" << z.power << " c: sine " << describe(got.sine);
        EXPECT_TRUE(sameBits(got.cosine, z.cosine)) << "2^" << z.power << " c: cosine " << describe(got.cosine);
    }
    const ReducedSineCosine sixC = sineAndCosineOfMagnitude(aroundMultipleOfQuarterPi(6).first);
    EXPECT_EQ(sixC.sine.signExponent & negative, negative);
}

// Reduced angles spread over (0, c), as the reduction hands them on.
std::vector<trigonometry::ReducedAngle> randomAngles(int count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<trigonometry::ReducedAngle> angles;
    for (int i = 0; i < count; ++i) {
        // Below c itself, which as a magnitude would reduce to octant 1.
        std::uint64_t whole = random() % (quarterPi.significand - 1) + 1;
        if (i % 4 == 0) whole >>= random() % 64;
        if (i % 4 == 1) whole = quarterPi.significand - (whole >> (random() % 64));
        whole = std::clamp<std::uint64_t>(whole, 1, quarterPi.significand - 1);
        const int zeros = std::countl_zero(whole);
        angles.push_back(trigonometry::reduceByQuarterPi({whole << zeros, static_cast<std::uint16_t>(16382 - zeros)}));
    }
    return angles;
}

ExtendedBits magnitudeOf(const trigonometry::ReducedAngle& t) {
    return {t.significand, static_cast<std::uint16_t>(t.exponent + 16383)};
}

TEST(IntegerSineCosine, PreciseSumsAloneAreCorrectlyRounded) {
    // The quick sums hand only about one result in a thousand to the precise ones.
    for (const trigonometry::ReducedAngle& t : randomAngles(20000 * reference::randomCaseScale(), 3)) {
        const ReducedSineCosine got = trigonometry::preciseSineAndCosine(t);
        const ReferenceSineCosine expected(magnitudeOf(t));
        EXPECT_TRUE(sameBits(got.sine, expected.bits.sine) && sameBits(got.cosine, expected.bits.cosine))
            << describe(magnitudeOf(t)) << ": " << describe(got.sine) << " " << describe(got.cosine);
    }
}

TEST(IntegerSineCosine, QuickSumsStayWithinTheirMargin) {
    std::vector<trigonometry::ReducedAngle> angles = randomAngles(40000 * reference::randomCaseScale(), 4);
    for (ExtendedBits magnitude : besideAnchors()) angles.push_back(trigonometry::reduceByQuarterPi(magnitude));
    double worst = 0;
    for (const trigonometry::ReducedAngle& t : angles) {
        const trigonometry::Unrounded sums = trigonometry::sumQuickly(t);
        const ReferenceSineCosine exact(magnitudeOf(t));
        Real scaled, value, difference;
        // The exact values in the units of the sums: sine with its leading bit at 2^127, cosine x 2^128.
        mpfr_mul_2si(scaled, exact.sine, 127 - (sums.sineExponent - 16383), MPFR_RNDN);
        mpfr_set_ui_2exp(value, static_cast<unsigned long>(sums.sine >> 64), 64, MPFR_RNDN);
        mpfr_add_ui(value, value, static_cast<unsigned long>(sums.sine), MPFR_RNDN);
        mpfr_sub(difference, value, scaled, MPFR_RNDN);
        worst = std::max(worst, std::fabs(mpfr_get_d(difference, MPFR_RNDN)));
        mpfr_mul_2si(scaled, exact.cosine, 128, MPFR_RNDN);
        mpfr_set_ui_2exp(value, static_cast<unsigned long>(sums.cosine >> 64), 64, MPFR_RNDN);
        mpfr_add_ui(value, value, static_cast<unsigned long>(sums.cosine), MPFR_RNDN);
        if (sums.cosine == 0) mpfr_set_ui_2exp(value, 1, 128, MPFR_RNDN);
        mpfr_sub(difference, value, scaled, MPFR_RNDN);
        worst = std::max(worst, std::fabs(mpfr_get_d(difference, MPFR_RNDN)));
    }
    EXPECT_LT(worst, static_cast<double>(trigonometry::quickSumMargin));
    std::printf("quick sums: largest error 2^%.1f units, margin 2^%.0f\n", std::log2(worst),
                std::log2(static_cast<double>(trigonometry::quickSumMargin)));
}

TEST(IntegerSineCosine, AnchorsAreTheSineAndCosineOfKOver128) {
    const auto& table = trigonometry::anchors;
    double worst = 0;
    for (unsigned k = 1; k < trigonometry::anchorCount; ++k) {
        Real angle, exact, value, difference;
        mpfr_set_ui_2exp(angle, k, -7, MPFR_RNDN);
        const auto& anchor = table.at[k];
        for (auto [function, high, low] : {std::tuple{&mpfr_sin, anchor.sineHigh, anchor.sineLow},
                                           std::tuple{&mpfr_cos, anchor.cosineHigh, anchor.cosineLow}}) {
            function(exact, angle, MPFR_RNDN);
            mpfr_mul_2ui(exact, exact, 128, MPFR_RNDN);
            mpfr_set_ui_2exp(value, static_cast<unsigned long>(high), 64, MPFR_RNDN);
            mpfr_add_ui(value, value, static_cast<unsigned long>(low), MPFR_RNDN);
            mpfr_sub(difference, value, exact, MPFR_RNDN);
            const double error = std::fabs(mpfr_get_d(difference, MPFR_RNDN));
            EXPECT_LE(error, 256.0) << "k = " << k << (function == &mpfr_sin ? ": sine" : ": cosine");
            worst = std::max(worst, error);
        }
    }
    std::printf("anchors: largest error %.1f units of 2^-128\n", worst);
}

// A quick sum goes to the precise one when its lower half lies within the margin of halfway, the
// margin's own edges included.
TEST(IntegerSineCosine, NearHalfwayIsTheMarginAroundHalfwayEdgesIncluded) {
    using trigonometry::leadingBit;
    using trigonometry::quickSumMargin;
    struct Case {
        std::uint64_t low;
        bool near;
    };
    const Case cases[] = {
        {leadingBit, true},
        {leadingBit - quickSumMargin, true},
        {leadingBit + quickSumMargin, true},
        {leadingBit - quickSumMargin - 1, false},
        {leadingBit + quickSumMargin + 1, false},
        {0, false},
        {~std::uint64_t{0}, false},
    };
    for (const Case& c : cases)
        for (std::uint64_t high : {std::uint64_t{1} << 63, ~std::uint64_t{0}})
            EXPECT_EQ(trigonometry::nearHalfway(trigonometry::Wide{high} << 64 | c.low), c.near) << std::hex << c.low;
}

#if defined(__x86_64__)
TEST(IntegerSineCosine, AgainstTheX87UnitOnReducedAngles) {
    // fsincos is within an ulp but not always correctly rounded: the two may differ by one ulp.
    int differing = 0, count = 0;
    for (const trigonometry::ReducedAngle& t : randomAngles(1000000 * reference::randomCaseScale(), 5)) {
        const ExtendedBits magnitude = magnitudeOf(t);
        long double angle;
        std::memcpy(&angle, &magnitude, 10);
        const x87::SineCosine unit = x87::sineAndCosineOfReduced(angle);
        const ReducedSineCosine got = sineAndCosineOfMagnitude(magnitude);
        for (auto [ours, theirs] : {std::pair{got.sine, unit.sine}, std::pair{got.cosine, unit.cosine}}) {
            ExtendedBits unitBits{};
            std::memcpy(&unitBits, &theirs, 10);
            ++count;
            if (sameBits(ours, unitBits)) continue;
            ++differing;
            // One ulp apart, across a binade boundary included.
            long double mine;
            std::memcpy(&mine, &ours, 10);
            EXPECT_TRUE(std::nextafter(mine, 2.0L) == theirs || std::nextafter(mine, 0.0L) == theirs)
                << describe(magnitude) << ": " << describe(ours) << " against the unit's " << describe(unitBits);
        }
    }
    std::printf("fsincos on %d results: %d differ (%.3f%%), each by one ulp\n", count, differing,
                100.0 * differing / count);
}
#endif

}  // namespace
}  // namespace whirl
