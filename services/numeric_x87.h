#pragma once
// Extended on the x87 unit: long double, with its status word read by fnstsw. Included by
// services/numeric.h only.
#include <emmintrin.h>

namespace whirl {

using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64 && std::numeric_limits<Extended>::max_exponent == 16384,
              "the x87 arithmetic needs long double to be the x87 80-bit format (x86-64)");

// Widening is exact. The empty asm hides the widened value's origin from the optimiser, which
// would otherwise narrow a lone operation on two widened singles to float arithmetic: the same
// value, but with its faults flagged where checkArithmetic does not look.
inline Extended widen(Single value) {
    Extended wide = value;
    asm("" : "+t"(wide));
    return wide;
}

inline Extended widenDouble(double value) {
    Extended wide = value;
    asm("" : "+t"(wide));
    return wide;
}

// Exact for every 64-bit integer; for constants.
constexpr Extended widenWhole(std::int64_t value) { return static_cast<Extended>(value); }

inline Extended integerToReal(Integer value) {
    Extended wide = value;
    asm("" : "+t"(wide));
    return wide;
}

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

// The store of a real value into a single variable: one rounding, to nearest, ties to even.
inline Single roundToSingle(Extended value) { return static_cast<Single>(value); }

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

}  // namespace whirl
