#pragma once
// An Extended value as the x87 unit lays it out in memory: bit 15 of signExponent is the sign,
// bits 14..0 the exponent biased by 16383, and the significand carries its leading bit.
#include <cstdint>

namespace whirl {

struct ExtendedBits {
    std::uint64_t significand;
    std::uint16_t signExponent;
};

}  // namespace whirl
