// The decimal conversion near and at halfway points, checked exactly with GMP's integers: a result is
// right when the decimal lies between the midpoints to its neighbours, and on a midpoint only when
// the result is the even one of the two.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "services/decimal_conversion.h"
#include "tests/mpfr_reference.h"

namespace whirl {
namespace {

using reference::describe;
using reference::Real;
__extension__ typedef unsigned __int128 Wide;

struct Format {
    const char* name;
    ExtendedBits (*convert)(DecimalNumber);
    int precision;
    int lowestExponent, highestExponent;  // of the leading bit of normal values
    int lowestPlace() const { return lowestExponent - (precision - 1); }
};
const Format doubles{"double", nearestDouble, 53, -1022, 1023};
const Format extendeds{"Extended", nearestExtended, 64, -16382, 16383};

class Integer {
public:
    Integer() { mpz_init(value); }
    Integer(const Integer&) = delete;
    Integer& operator=(const Integer&) = delete;
    ~Integer() { mpz_clear(value); }
    operator mpz_ptr() { return value; }
    operator mpz_srcptr() const { return value; }

private:
    mpz_t value;
};

// The sign of digits x 10^power - odd x 2^exponent, exactly.
int compareWithBinary(std::uint64_t digits, int power, const Integer& odd, long exponent) {
    Integer left, right, five;
    mpz_set_ui(left, digits);
    mpz_set(right, odd);
    mpz_ui_pow_ui(five, 5, static_cast<unsigned long>(std::abs(power)));
    mpz_mul(power >= 0 ? left : right, power >= 0 ? left : right, five);
    // left x 2^power against right x 2^exponent.
    const long lowest = std::min<long>(power, exponent);
    mpz_mul_2exp(left, left, static_cast<mp_bitcnt_t>(power - lowest));
    mpz_mul_2exp(right, right, static_cast<mp_bitcnt_t>(exponent - lowest));
    return mpz_cmp(left, right);
}

// Whether `result` is the decimal rounded to nearest, ties to even, in the format.
::testing::AssertionResult correctlyRounded(const Format& format, DecimalNumber number, ExtendedBits result) {
    auto failure = [&](const char* why) {
        return ::testing::AssertionFailure() << format.name << " of " << (number.negative ? "-" : "") << number.digits
                                             << "e" << number.powerOfTen << ": " << describe(result) << " " << why;
    };
    if (((result.signExponent & 0x8000) != 0) != number.negative) return failure("has the wrong sign");
    const int biased = result.signExponent & 0x7FFF;
    // The result as whole x 2^place, with place the format's last place for its size.
    Integer whole;
    long place = 0;
    if (result.significand == 0) {
        if (biased != 0) return failure("is not a value");
    } else if (biased == 0x7FFF) {
        // Beyond the largest finite value by half its last place at least.
        Integer largestAndAHalf;
        mpz_set_ui(largestAndAHalf, 1);
        mpz_mul_2exp(largestAndAHalf, largestAndAHalf, static_cast<mp_bitcnt_t>(format.precision + 1));
        mpz_sub_ui(largestAndAHalf, largestAndAHalf, 1);
        const int side = compareWithBinary(number.digits, number.powerOfTen, largestAndAHalf,
                                           format.highestExponent - format.precision);
        return side >= 0 ? ::testing::AssertionSuccess() : failure("is an infinity below the overflow threshold");
    } else {
        const long leading = (biased == 0 ? 1 : biased) - 16383 - (63 - (63 - __builtin_clzll(result.significand)));
        place = std::max<long>(leading - (format.precision - 1), format.lowestPlace());
        const long shift = place - ((biased == 0 ? 1 : biased) - 16383 - 63);
        if (shift < 0 || shift > 63 || (result.significand & ((std::uint64_t{1} << shift) - 1)) != 0)
            return failure("has more bits than the format");
        mpz_set_ui(whole, result.significand >> shift);
    }
    if (number.digits == 0) return result.significand == 0 ? ::testing::AssertionSuccess() : failure("is not zero");
    const bool even = mpz_even_p(static_cast<mpz_srcptr>(whole));
    if (result.significand == 0) place = format.lowestPlace();
    // Upper midpoint: (2 whole + 1) x 2^(place - 1).
    Integer odd;
    mpz_mul_2exp(odd, whole, 1);
    mpz_add_ui(odd, odd, 1);
    const int upper = compareWithBinary(number.digits, number.powerOfTen, odd, place - 1);
    if (upper > 0 || (upper == 0 && !even)) return failure("is below the nearest");
    if (result.significand == 0) return ::testing::AssertionSuccess();
    // Lower midpoint: half a place below, or a quarter below a power of two whose lower neighbour is
    // finer.
    const bool powerOfTwo = mpz_popcount(static_cast<mpz_srcptr>(whole)) == 1 &&
                            mpz_sizeinbase(whole, 2) == static_cast<size_t>(format.precision);
    const bool finerBelow = powerOfTwo && place > format.lowestPlace();
    mpz_mul_2exp(odd, whole, finerBelow ? 2 : 1);
    mpz_sub_ui(odd, odd, 1);
    const int lower = compareWithBinary(number.digits, number.powerOfTen, odd, place - (finerBelow ? 2 : 1));
    if (lower < 0 || (lower == 0 && !even)) return failure("is above the nearest");
    return ::testing::AssertionSuccess();
}

// Decimals of `count` digits right at and around the midpoint above odd-or-even x 2^place: the
// truncation of the midpoint and the next decimal up.
void checkAroundMidpoint(const Format& format, std::uint64_t whole, long place, int count) {
    Real midpoint(format.precision + 2);
    mpfr_set_ui(midpoint, whole, MPFR_RNDN);
    mpfr_mul_2ui(midpoint, midpoint, 1, MPFR_RNDN);
    mpfr_add_ui(midpoint, midpoint, 1, MPFR_RNDN);
    mpfr_mul_2si(midpoint, midpoint, place - 1, MPFR_RNDN);
    mpfr_exp_t exponent = 0;
    char* text = mpfr_get_str(nullptr, &exponent, 10, static_cast<size_t>(count), midpoint, MPFR_RNDD);
    const std::uint64_t digits = std::strtoull(text, nullptr, 10);
    mpfr_free_str(text);
    const int power = static_cast<int>(exponent) - count;
    for (std::uint64_t near : {digits, digits + 1}) {
        for (bool negative : {false, true}) {
            const DecimalNumber number{negative, near, power};
            EXPECT_TRUE(correctlyRounded(format, number, format.convert(number)));
        }
    }
}

TEST(DecimalConversion, NearAndAtHalfwayPoints) {
    std::mt19937_64 random(18);
    const int rounds = 3000 * reference::randomCaseScale();
    for (const Format* format : {&doubles, &extendeds}) {
        const std::uint64_t top = std::uint64_t{1} << (format->precision - 1);
        const std::uint64_t mask = format->precision == 64 ? ~std::uint64_t{0} : (top << 1) - 1;
        const long highestPlace = format->highestExponent - (format->precision - 1);
        for (int i = 0; i < rounds; ++i) {
            std::uint64_t whole = (random() & mask) | top;
            long place = 0;
            switch (i % 5) {
                case 0:
                    place = format->lowestPlace() +
                            static_cast<long>(random() % (highestPlace - format->lowestPlace() + 1));
                    break;
                case 1: place = -format->precision + static_cast<long>(random() % 41) - 20; break;  // near 1
                case 2: place = highestPlace - static_cast<long>(random() % 3); break;              // near the largest
                case 3:  // subnormal, and the smallest normal values
                    place = format->lowestPlace();
                    whole >>= random() % format->precision;
                    break;
                default:
                    whole = i % 2 ? top : mask;
                    place = format->lowestPlace() + static_cast<long>(random() % 4000);
                    break;
            }
            for (int count : {17, 18, 19}) checkAroundMidpoint(*format, whole, place, count);
        }
    }
}

TEST(DecimalConversion, ExactTiesGoToEven) {
    std::mt19937_64 random(19);
    for (int i = 0; i < 20000; ++i) {
        // Double ties: an odd 54-bit number times 2^k below 10^18, or times 5^k x 10^-k.
        const std::uint64_t odd54 = ((random() >> 11) | std::uint64_t{1} << 53) | 1;
        const int k = static_cast<int>(random() % 3);
        const DecimalNumber whole{false, odd54 << (random() % 6), 0};
        const DecimalNumber scaled{false, odd54 * (k == 0 ? 1 : k == 1 ? 5 : 25), -k};
        for (DecimalNumber tie : {whole, scaled}) {
            EXPECT_TRUE(correctlyRounded(doubles, tie, nearestDouble(tie)));
            EXPECT_TRUE(correctlyRounded(extendeds, tie, nearestExtended(tie)));
        }
        // Extended ties: digits k 2^j with k 5^p an odd 65-bit number.
        const int p = 1 + static_cast<int>(random() % 27);
        std::uint64_t fiveToThe = 1;
        for (int j = 0; j < p; ++j) fiveToThe *= 5;
        const Wide lowest = (Wide{1} << 64) / fiveToThe + 1;
        const Wide highest = (Wide{1} << 65) / fiveToThe;
        std::uint64_t k65 =
            static_cast<std::uint64_t>(lowest + random() % static_cast<std::uint64_t>(highest - lowest));
        k65 |= 1;
        if (Wide{k65} * fiveToThe >> 65) continue;
        const int spare = __builtin_clzll(k65);
        const DecimalNumber tie{i % 2 == 0, k65 << (random() % (spare + 1)), p};
        EXPECT_TRUE(correctlyRounded(extendeds, tie, nearestExtended(tie)));
        EXPECT_TRUE(correctlyRounded(doubles, tie, nearestDouble(tie)));
    }
}

TEST(DecimalConversion, AnyDecimalIsCorrectlyRounded) {
    std::mt19937_64 random(20);
    for (int i = 0; i < 20000 * reference::randomCaseScale(); ++i) {
        const DecimalNumber number{random() % 2 == 0, random() >> (random() % 64),
                                   static_cast<int>(random() % 10201) - 5100};
        EXPECT_TRUE(correctlyRounded(doubles, number, nearestDouble(number)));
        EXPECT_TRUE(correctlyRounded(extendeds, number, nearestExtended(number)));
    }
}

}  // namespace
}  // namespace whirl
