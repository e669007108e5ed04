#pragma once
// Extended in integer arithmetic (services/extended.h), for processors without the x87 unit: the
// same bits, the same flags, kept in software::faultFlags(). Included by services/numeric.h only.
#include "services/extended.h"

namespace whirl {

using Extended = software::Extended;

inline Extended widen(Single value) { return Extended::fromSingle(value); }
inline Extended widenDouble(double value) { return Extended::fromDouble(value); }
// Exact for every 64-bit integer; for constants.
constexpr Extended widenWhole(std::int64_t value) { return Extended::fromWhole(value); }
inline Extended integerToReal(Integer value) { return Extended::fromWhole(value); }

constexpr ExtendedBits bitsOfExtended(Extended value) { return value.bits(); }
constexpr Extended extendedOfBits(ExtendedBits bits) { return Extended::fromBits(bits); }

// The store of a real value into a single variable: one rounding, to nearest, ties to even.
inline Single roundToSingle(Extended value) { return value.toSingle(); }

// Reports a fatal fault of the arithmetic done since the previous check. (The values matter only
// to the x87 arithmetic, whose flags are set by instructions the compiler may move.)
inline void checkArithmetic(Single = 0, Single = 0, Single = 0, Single = 0,
                            std::source_location where = std::source_location::current()) {
    if (software::faultFlags().read() & detail::fatalFlags) [[unlikely]]
        detail::raiseArithmeticFault(static_cast<unsigned short>(software::faultFlags().read()), where);
}

}  // namespace whirl
