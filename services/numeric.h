#pragma once
// The number rules of the whole program.
//  - Single is binary32, Integer is signed 16-bit, Extended is the x87 80-bit format.
//  - Every real expression is evaluated in Extended and rounded to a Single only when stored
//    (roundToSingle); nothing is ever computed in float.
//  - Invalid operations and overflow are fatal ("Overflow"), division by zero too ("Division by
//    zero"); underflow, inexact results and denormals pass silently with their IEEE results.
//  - Faults are found by reading the x87 status flags once per formula (checkArithmetic), not by
//    saving and restoring the environment around every operation.
#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <source_location>

#include "services/extended_bits.h"
#include "services/run_time_error.h"
#include "services/sine_cosine.h"

namespace whirl {

using Single = float;
using Integer = std::int16_t;
using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64 && std::numeric_limits<Extended>::max_exponent == 16384,
              "whirl needs long double to be the x87 80-bit format (x86-64 Linux)");
static_assert(std::numeric_limits<Single>::is_iec559 && sizeof(Single) == 4, "Single must be IEEE binary32");

// Round to nearest with ties to even, 64-bit significand, every exception masked (the flags are
// tested instead), and the flags cleared.
void establishNumericEnvironment();

// Widening is exact. The empty asm hides the widened value's origin from the optimiser, which
// would otherwise narrow a lone operation on two widened singles to float arithmetic: the same
// value, but with its faults flagged where checkArithmetic does not look.
inline Extended widen(Single value) {
    Extended wide = value;
    asm("" : "+t"(wide));
    return wide;
}

inline Extended integerToReal(Integer value) {
    Extended wide = value;
    asm("" : "+t"(wide));
    return wide;
}

// The store of a real value into a single variable: one rounding, to nearest, ties to even.
inline Single roundToSingle(Extended value) { return static_cast<Single>(value); }

namespace detail {
constexpr unsigned short invalidFlag = 0x01, divideByZeroFlag = 0x04, overflowFlag = 0x08;
constexpr unsigned short fatalFlags = invalidFlag | divideByZeroFlag | overflowFlag;
[[noreturn]] void raiseArithmeticFault(unsigned short status, std::source_location where);
}  // namespace detail

// Reports a fatal fault of the arithmetic done since the previous check. The values are the
// results just stored; naming them makes sure their computation is finished before the flags
// are read.
inline void checkArithmetic(Single a = 0, Single b = 0, Single c = 0, Single d = 0,
                            std::source_location where = std::source_location::current()) {
    unsigned short status;
    asm volatile("fnstsw %0" : "=a"(status) : "xm"(a), "xm"(b), "xm"(c), "xm"(d));
    if (status & detail::fatalFlags) [[unlikely]]
        detail::raiseArithmeticFault(status, where);
}

// To nearest, ties to even; "Overflow" for a NaN, an infinity or a result outside -32768..32767.
Integer roundToInteger(Extended value, std::source_location where = std::source_location::current());

// The largest whole number not above the value, exactly, still a real.
Extended floorToWhole(Extended value);

enum class Order { less, equal, greater };
// Numeric order; +0 equals -0; a NaN is an invalid operation ("Overflow").
Order compareReals(Extended a, Extended b, std::source_location where = std::source_location::current());

struct SineCosine {
    Extended sine;
    Extended cosine;
};

namespace detail {
constexpr Extended quarterPi = 0xC90FDAA22168C235p-64L;  // written by its bits: no decimal rounding
constexpr Extended trigonometryLimit = 2147483648.0L;

// Zeros, subnormals, NaNs, infinities and magnitudes above 2^31.
SineCosine sineAndCosineOutsideRange(Extended x, std::source_location where);
}  // namespace detail

// An Extended's bits and back. There is no path from the x87 unit to the integer registers but
// through memory; the way back goes through one 16-byte store, which the load of the 10 bytes can
// take straight from the store buffer (two separate stores could not be forwarded).
inline ExtendedBits bitsOfExtended(Extended value) { return std::bit_cast<ExtendedBits>(value); }
inline Extended extendedOfBits(ExtendedBits bits) {
    __m128i packed = _mm_cvtsi64_si128(static_cast<long long>(bits.significand));
    packed = _mm_insert_epi16(packed, bits.signExponent, 4);
    alignas(16) Extended value;
    _mm_store_si128(reinterpret_cast<__m128i*>(&value), packed);
    return value;
}

namespace detail {
// The octant's signs and exchange are applied; the sine takes the argument's sign as well.
inline SineCosine sineAndCosineWithSign(ExtendedBits magnitude, bool negative) {
    ReducedSineCosine both = sineAndCosineOfMagnitude(magnitude);
    both.sine.signExponent ^= static_cast<std::uint16_t>(negative) << 15;
    return {extendedOfBits(both.sine), extendedOfBits(both.cosine)};
}
}  // namespace detail

// Both functions of one argument: the sine and cosine of services/sine_cosine.h, the same on every
// processor. Magnitudes above 2^31, NaNs and infinities are "Illegal function call".
// Inline because a frame takes up to 2,500 of them, and handing Extended values to a call and back
// goes through memory at a cost close to that of the reduction itself.
inline SineCosine sineAndCosine(Extended x, std::source_location where = std::source_location::current()) {
    const Extended magnitude = __builtin_fabsl(x);
    // Written so that a NaN fails it too.
    if (!(magnitude >= std::numeric_limits<Extended>::min() && magnitude <= detail::trigonometryLimit)) [[unlikely]]
        return detail::sineAndCosineOutsideRange(x, where);
    return detail::sineAndCosineWithSign(bitsOfExtended(magnitude), x < 0);
}

// The same for the single that the argument always is in the frame loop, whose bits need no trip
// through memory.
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
