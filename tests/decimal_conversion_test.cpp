/*
 * Checks the rounding of a decimal number to the nearest double and to the nearest 80-bit Extended
 * value. Both conversions return the same kind of bits, a 64-bit significand with its top bit
 * written out and a 16-bit word of sign and exponent, so one comparison serves both. A table fixes
 * the results at the edges of the two formats, and a run of random decimals is then compared with
 * the C library's reading of the same text.
 */
#include "services/decimal_conversion.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace whirl {
namespace {

// Shows the sign and exponent word first, then the significand: 1 becomes 3FFF:8000000000000000.
// That is 21 characters, well within the buffer.
std::string describe(ExtendedBits bits) {
    char text[40];
    std::snprintf(text, sizeof text, "%04X:%016llX", unsigned{bits.signExponent},
                  static_cast<unsigned long long>(bits.significand));
    return text;
}

// Compares the fields and not the values, so 0 and -0 differ, and padding in the struct plays no
// part.
bool sameBits(ExtendedBits a, ExtendedBits b) {
    return a.significand == b.significand && a.signExponent == b.signExponent;
}

TEST(DecimalConversion, EdgesOfBothFormats) {
    struct Case {
        const char* text;
        // The value is the integer times a power of ten: -2.5e-1 is written {true, 25, -2}. The
        // text beside it is used only in failure messages, so the two must be kept in step by
        // hand.
        DecimalNumber number;
        // The nearest double is held in the wider format too. Its 53 bits leave the low 11 bits of
        // the significand zero, as in the ...D000 of 0.1. Doubles that are subnormal appear here
        // with their top bit set, because the wider exponent can still express them: 5e-324 has
        // exponent 0x3BCD, which is 2^-1074.
        ExtendedBits nearestDouble, nearestExtended;
    };
    constexpr ExtendedBits infinity{0x8000000000000000u, 0x7FFF}, zero{0, 0};
    // To read an entry, take the significand over 2^63 and multiply by 2^(exponent - 16383). For
    // -2.5e-1 the word 0xBFFD is the sign bit plus 0x3FFD, or 16381, giving -(1 x 2^-2).
    const Case cases[] = {
        {"0", {false, 0, 0}, zero, zero},
        {"-0", {true, 0, 5}, {0, 0x8000}, {0, 0x8000}},
        {"1", {false, 1, 0}, {0x8000000000000000u, 0x3FFF}, {0x8000000000000000u, 0x3FFF}},
        {"-2.5e-1", {true, 25, -2}, {0x8000000000000000u, 0xBFFD}, {0x8000000000000000u, 0xBFFD}},
        {"0.1", {false, 1, -1}, {0xCCCCCCCCCCCCD000u, 0x3FFB}, {0xCCCCCCCCCCCCCCCDu, 0x3FFB}},
        {"3.4999999999999999",
         {false, 34999999999999999, -16},
         {0xE000000000000000u, 0x4000},
         {0xDFFFFFFFFFFFFE33u, 0x4000}},
        // 2^53 + 1 and 2^53 + 3: halfway between doubles, to even; exact in the Extended format.
        {"9007199254740993",
         {false, 9007199254740993, 0},
         {0x8000000000000000u, 0x4034},
         {0x8000000000000400u, 0x4034}},
        {"9007199254740995",
         {false, 9007199254740995, 0},
         {0x8000000000001000u, 0x4034},
         {0x8000000000000C00u, 0x4034}},
        {"18446744073709551615",
         {false, 18446744073709551615u, 0},
         {0x8000000000000000u, 0x403F},
         {0xFFFFFFFFFFFFFFFFu, 0x403E}},
        // 2^65 + 18: halfway between Extended values, to even.
        {"36893488147419103250",
         {false, 3689348814741910325, 1},
         {0x8000000000000000u, 0x4040},
         {0x8000000000000004u, 0x4040}},
        // The largest double, the last decimal that rounds to it, the first beyond.
        {"1.7976931348623157e308",
         {false, 17976931348623157, 292},
         {0xFFFFFFFFFFFFF800u, 0x43FE},
         {0xFFFFFFFFFFFFF7ACu, 0x43FE}},
        {"1.7976931348623158e308",
         {false, 17976931348623158, 292},
         {0xFFFFFFFFFFFFF800u, 0x43FE},
         {0xFFFFFFFFFFFFFBAFu, 0x43FE}},
        {"1.7976931348623159e308", {false, 17976931348623159, 292}, infinity, {0xFFFFFFFFFFFFFFB1u, 0x43FE}},
        // The smallest normal double and the subnormal below it; the smallest subnormal, and the two
        // decimals on either side of half of it.
        {"2.2250738585072014e-308",
         {false, 22250738585072014, -324},
         {0x8000000000000000u, 0x3C01},
         {0x8000000000000046u, 0x3C01}},
        {"2.2250738585072011e-308",
         {false, 22250738585072011, -324},
         {0xFFFFFFFFFFFFF000u, 0x3C00},
         {0xFFFFFFFFFFFFF6D5u, 0x3C00}},
        {"5e-324", {false, 5, -324}, {0x8000000000000000u, 0x3BCD}, {0x818995CE7AA0E1B2u, 0x3BCD}},
        {"2.4703282292062328e-324",
         {false, 24703282292062328, -340},
         {0x8000000000000000u, 0x3BCD},
         {0x8000000000000127u, 0x3BCC}},
        {"2.4703282292062327e-324", {false, 24703282292062327, -340}, zero, {0xFFFFFFFFFFFFFF64u, 0x3BCB}},
        {"1e400", {false, 1, 400}, infinity, {0xDA763FC8CB9FF9E6u, 0x452F}},
        {"1e-400", {false, 1, -400}, zero, {0x95FE7E07C91EFAFAu, 0x3ACE}},
        // The largest Extended and the first decimal beyond; its smallest subnormal and half of it.
        {"1189731495357231765e4914", {false, 1189731495357231765, 4914}, infinity, {0xFFFFFFFFFFFFFFFFu, 0x7FFE}},
        {"1189731495357231766e4914", {false, 1189731495357231766, 4914}, infinity, infinity},
        {"3.6451995318824746e-4951", {false, 36451995318824746, -4967}, zero, {1, 0}},
        {"1.8225997659412373e-4951", {false, 18225997659412373, -4967}, zero, zero},
        {"1.8225997659412374e-4951", {false, 18225997659412374, -4967}, zero, {1, 0}},
        {"-1e99999", {true, 1, 99999}, {0x8000000000000000u, 0xFFFF}, {0x8000000000000000u, 0xFFFF}},
        {"1e-99999", {false, 1, -99999}, zero, zero},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(sameBits(nearestDouble(c.number), c.nearestDouble))
            << c.text << ": " << describe(nearestDouble(c.number)) << ", expected " << describe(c.nearestDouble);
        EXPECT_TRUE(sameBits(nearestExtended(c.number), c.nearestExtended))
            << c.text << ": " << describe(nearestExtended(c.number)) << ", expected " << describe(c.nearestExtended);
    }
}

// A double's value held as an Extended, back as the double.
double asDouble(ExtendedBits bits) {
    const double sign = (bits.signExponent & 0x8000) ? -1.0 : 1.0;
    const int biased = bits.signExponent & 0x7FFF;
    // An exponent of all ones is taken as infinity without looking at the significand.
    if (biased == 0x7FFF) return sign * HUGE_VAL;
    // The significand is read as an integer, 2^63 times too large, hence the further 63: for 1
    // this is 2^63 x 2^(0 - 63). The cast is exact because a double's value has at most 53
    // significant bits. Multiplying by the sign turns 0 into -0 where needed.
    return sign * std::ldexp(static_cast<double>(bits.significand), biased - 16383 - 63);
}

// Against the C library's own conversion of the same text: glibc rounds correctly, into doubles on
// every processor and into the x87 format where long double is that format.
TEST(DecimalConversion, AMillionDecimalsAsTheCLibraryReadsThem) {
    // True only where long double has the 64-bit significand and the exponent range of the x87
    // format; elsewhere the comparison with strtold is left out.
    constexpr bool extendedLongDouble = LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384;
    // A fixed seed gives the same stream of random values on each run, so a failure can be
    // repeated.
    std::mt19937_64 random(14);
    int differences = 0;
    for (int i = 0; i < 1000000; ++i) {
        // 1 to 19 digits; powers near 0, over the double range, and over the Extended range.
        std::uint64_t digits = random() % 10000000000000000000u;
        // Dropping the last 19 - keep digits varies the length: with keep 3, sixteen are dropped
        // and 0 to 999 remains. Zero can come up as well.
        const int keep = 1 + static_cast<int>(random() % 19);
        for (int dropped = 19 - keep; dropped > 0; --dropped) digits /= 10;
        int power = 0;
        // The ranges are -20 to 20, -360 to 340, then either 270 to 350 or -380 to -300 around the
        // limits of the doubles, and -5000 to 5000.
        switch (random() % 4) {
            case 0: power = static_cast<int>(random() % 41) - 20; break;
            case 1: power = static_cast<int>(random() % 701) - 360; break;
            case 2: power = static_cast<int>(random() % 81) + (random() % 2 ? 270 : -380); break;
            default: power = static_cast<int>(random() % 10001) - 5000;
        }
        const bool negative = random() % 2 != 0;
        char text[48];
        std::snprintf(text, sizeof text, "%s%llue%d", negative ? "-" : "", static_cast<unsigned long long>(digits),
                      power);
        const DecimalNumber number{negative, digits, power};

        const double expectedDouble = std::strtod(text, nullptr);
        const double got = asDouble(nearestDouble(number));
        // The bytes are compared because == would take 0 and -0 as equal. The counter goes up only
        // on a mismatch, and no more than the first five, shared with the Extended check, are
        // printed.
        if (std::memcmp(&got, &expectedDouble, sizeof got) != 0 && ++differences <= 5)
            ADD_FAILURE() << text << ": " << describe(nearestDouble(number)) << ", strtod " << expectedDouble;
        if constexpr (extendedLongDouble) {
            const long double extended = std::strtold(text, nullptr);
            ExtendedBits expected{};
            // The format has ten bytes of value, the significand and then the sign and exponent,
            // in the order of the struct's fields; what follows in a long double is padding.
            std::memcpy(&expected, &extended, 10);
            if (!sameBits(nearestExtended(number), expected) && ++differences <= 5)
                ADD_FAILURE() << text << ": " << describe(nearestExtended(number)) << ", strtold "
                              << describe(expected);
        }
    }
    // Fails with the full count, including the mismatches past the fifth that were not printed.
    EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace whirl
