#pragma once
// A decimal number to the nearest binary value, rounded once, to nearest with ties to even, in integer
// arithmetic alone: the same on every processor, whatever its C library's strtod or long double.
//  - The number is digits x 10^powerOfTen with its sign; any 64-bit digits, any power.
//  - nearestDouble: the binary64 format (53-bit significand), with its gradual underflow below 2^-1022;
//    beyond the largest double it is an infinity, below half the smallest subnormal (2^-1075) a zero.
//  - nearestExtended: the same in the Extended format (64-bit significand, subnormal below 2^-16382).
//  - The result is the Extended that holds that value exactly, with the number's sign (a zero too).
#include <cstdint>

#include "services/extended_bits.h"

namespace whirl {

struct DecimalNumber {
    bool negative = false;
    std::uint64_t digits = 0;
    int powerOfTen = 0;
};

ExtendedBits nearestDouble(DecimalNumber number);
ExtendedBits nearestExtended(DecimalNumber number);

}  // namespace whirl
