/*
 * Implements the numeric rules on the software Extended, whose sticky flags in
 * software::faultFlags() stay set until cleared here.
 */
#include "services/numeric.h"

namespace whirl {

void establishNumericEnvironment() { software::faultFlags().clear(); }

void detail::raiseArithmeticFault(unsigned short status, std::source_location where) {
    software::faultFlags().clear();
    // Invalid outranks division by zero: status 0x04 gives divisionByZero, 0x05 gives
    // overflowError.
    bool zeroDivide = (status & divideByZeroFlag) && !(status & invalidFlag);
    throw RunTimeError(zeroDivide ? divisionByZero : overflowError, where);
}

std::optional<Integer> nearestInteger(Extended value) { return value.nearestInteger(); }

Extended floorToWhole(Extended value) { return value.floorToWhole(); }

Order compareReals(Extended a, Extended b, std::source_location where) {
    const std::partial_ordering order = a.compare(b);
    // A NaN compares unordered and must be caught here, or it would fall through to Order::equal.
    if (order == std::partial_ordering::unordered) throw RunTimeError(overflowError, where);
    if (order == std::partial_ordering::less) return Order::less;
    if (order == std::partial_ordering::greater) return Order::greater;
    return Order::equal;
}

}  // namespace whirl
