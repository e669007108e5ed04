/*
 * Implements the numeric rules on long double, with rounding and exception masking taken from the
 * control word that establishNumericEnvironment loads.
 */
#include <cmath>

#include "services/numeric.h"

namespace whirl {

namespace {
// Precision control 64 bits, round to nearest, all six exceptions masked.
constexpr unsigned short controlWord = 0x037F;
}  // namespace

void establishNumericEnvironment() {
    unsigned short word = controlWord;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(word));
}

void detail::raiseArithmeticFault(unsigned short status, std::source_location where) {
    // The flags are sticky, so leaving them set would make the next checkArithmetic throw again.
    asm volatile("fnclex");
    bool zeroDivide = (status & divideByZeroFlag) && !(status & invalidFlag);
    throw RunTimeError(zeroDivide ? divisionByZero : overflowError, where);
}

std::optional<Integer> nearestInteger(Extended value) {
    if (!std::isfinite(value)) return std::nullopt;
    Extended whole = __builtin_rintl(value);
    // The range is tested after rounding: 32767.4 becomes 32767 and passes, while 32767.5 ties to
    // 32768 and is refused.
    if (whole < -32768.0L || whole > 32767.0L) return std::nullopt;
    return static_cast<Integer>(static_cast<int>(whole));
}

Extended floorToWhole(Extended value) { return std::floor(value); }

Order compareReals(Extended a, Extended b, std::source_location where) {
    if (std::isnan(a) || std::isnan(b)) throw RunTimeError(overflowError, where);
    if (a < b) return Order::less;
    if (a > b) return Order::greater;
    return Order::equal;
}

}  // namespace whirl
