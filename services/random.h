#pragma once
// The program's one random sequence: a 24-bit linear congruential generator.
#include <cstdint>

#include "services/numeric.h"

namespace whirl {

class Platform;

constexpr std::uint32_t randomStartState = 327680;  // 0x050000
constexpr std::uint32_t randomMultiplier = 16598013;
constexpr std::uint32_t randomIncrement = 12820163;

struct RandomState {
    std::uint32_t value = randomStartState;  // 0..2^24-1
};

// The next value, a multiple of 2^-24 in [0, 1).
Single randomSingle(RandomState& state);

// Bits 8..23 of the state become the exclusive or of the two 16-bit halves of the upper 32 bits
// of the double; bits 0..7 stay.
void seedRandom(RandomState& state, double value);

// The local time of day in hundredths, as the nearest single to the seconds since midnight.
Single secondsSinceMidnight(Platform& platform);

}  // namespace whirl
