#pragma once
// The number rules of the whole program.
//  - Single is binary32, Integer is signed 16-bit, Extended is the x87 80-bit format: computed by
//    the x87 unit itself (WHIRL_ARITHMETIC=x87, services/numeric_x87.h) or in integer arithmetic
//    with the same bits and flags (WHIRL_ARITHMETIC=portable, services/numeric_portable.h). The
//    two differ in nothing the program can see.
//  - Every real expression is evaluated in Extended and rounded to a Single only when stored
//    (roundToSingle); nothing is ever computed in float.
//  - Invalid operations and overflow are fatal ("Overflow"), division by zero too ("Division by
//    zero"); underflow, inexact results and denormals pass silently with their IEEE results.
//  - Faults are found by reading the sticky status flags once per formula (checkArithmetic), not
//    by saving and restoring the environment around every operation.
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <source_location>

#include "services/extended_bits.h"
#include "services/run_time_error.h"
#include "services/sine_cosine.h"

namespace whirl {

using Single = float;
using Integer = std::int16_t;

static_assert(std::numeric_limits<Single>::is_iec559 && sizeof(Single) == 4, "Single must be IEEE binary32");

enum class Order { less, equal, greater };

// Round to nearest with ties to even, 64-bit significand, every exception masked (the flags are
// tested instead), and the flags cleared.
void establishNumericEnvironment();

namespace detail {
// The x87 status word's bits, which the portable arithmetic keeps too.
constexpr unsigned short invalidFlag = 0x01, divideByZeroFlag = 0x04, overflowFlag = 0x08;
constexpr unsigned short fatalFlags = invalidFlag | divideByZeroFlag | overflowFlag;
// Clears the flags and throws.
[[noreturn]] void raiseArithmeticFault(unsigned short status, std::source_location where);
}  // namespace detail

}  // namespace whirl

// Each defines Extended, the exact conversions (widen, widenDouble, widenWhole, integerToReal),
// the bits of a value (bitsOfExtended, extendedOfBits), roundToSingle and checkArithmetic.
#if defined(WHIRL_ARITHMETIC_X87)
#include "services/numeric_x87.h"
#elif defined(WHIRL_ARITHMETIC_PORTABLE)
#include "services/numeric_portable.h"
#else
#error "Configure with CMake: it defines WHIRL_ARITHMETIC_X87 or WHIRL_ARITHMETIC_PORTABLE"
#endif

namespace whirl {

// To nearest, ties to even; "Overflow" for a NaN, an infinity or a result outside -32768..32767.
Integer roundToInteger(Extended value, std::source_location where = std::source_location::current());

// The same rounding without a report: nothing where roundToInteger reports "Overflow". Leaves the
// flags alone.
std::optional<Integer> nearestInteger(Extended value);

// The largest whole number not above the value, exactly, still a real.
Extended floorToWhole(Extended value);

// Numeric order; +0 equals -0; a NaN is an invalid operation ("Overflow").
Order compareReals(Extended a, Extended b, std::source_location where = std::source_location::current());

struct SineCosine {
    Extended sine;
    Extended cosine;
};

namespace detail {
// Zeros, subnormals, NaNs, infinities and magnitudes above 2^31.
SineCosine sineAndCosineOutsideRange(Extended x, std::source_location where);

// The octant's signs and exchange are applied; the sine takes the argument's sign as well.
inline SineCosine sineAndCosineWithSign(ExtendedBits magnitude, bool negative) {
    ReducedSineCosine both = sineAndCosineOfMagnitude(magnitude);
    both.sine.signExponent ^= static_cast<std::uint16_t>(static_cast<unsigned>(negative) << 15);
    return {extendedOfBits(both.sine), extendedOfBits(both.cosine)};
}
}  // namespace detail

// Both functions of one argument: the sine and cosine of services/sine_cosine.h, the same on every
// processor and in both arithmetics. Magnitudes above 2^31, NaNs and infinities are "Illegal
// function call". Inline because a frame takes up to 2,500 of them.
inline SineCosine sineAndCosine(Extended x, std::source_location where = std::source_location::current()) {
    const ExtendedBits bits = bitsOfExtended(x);
    const unsigned exponent = bits.signExponent & 0x7FFFu;
    constexpr unsigned exponentOfTwoToThe31 = 16383 + 31;
    // Normal, and at most 2^31, the only value of its binade in range.
    const bool inRange = exponent != 0 && (bits.significand >> 63) &&
                         (exponent < exponentOfTwoToThe31 ||
                          (exponent == exponentOfTwoToThe31 && bits.significand == std::uint64_t{1} << 63));
    if (!inRange) [[unlikely]]
        return detail::sineAndCosineOutsideRange(x, where);
    return detail::sineAndCosineWithSign({bits.significand, static_cast<std::uint16_t>(exponent)},
                                         (bits.signExponent >> 15) != 0);
}

// The same for the single that the argument always is in the frame loop: the magnitude's bits
// straight from the single's, without widening it and looking at it again.
inline SineCosine sineAndCosine(Single x, std::source_location where = std::source_location::current()) {
    const auto bits = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    // Zeros, subnormals (normal Extended values, which the Extended form widens), magnitudes above
    // 2^31 (0x4F000000), infinities and NaNs.
    if (magnitude - 0x00800000u > 0x4F000000u - 0x00800000u) [[unlikely]]
        return sineAndCosine(widen(x), where);
    const ExtendedBits widened{static_cast<std::uint64_t>((magnitude & 0x007FFFFFu) | 0x00800000u) << 40,
                               static_cast<std::uint16_t>((magnitude >> 23) - 127 + 16383)};
    return detail::sineAndCosineWithSign(widened, (bits >> 31) != 0);
}

Extended sine(Extended x, std::source_location where = std::source_location::current());
Extended cosine(Extended x, std::source_location where = std::source_location::current());

// pi/4 rounded to a 64-bit significand: 0xC90FDAA22168C235 x 2^-64.
Extended reductionConstant();

}  // namespace whirl
