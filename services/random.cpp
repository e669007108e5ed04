#include "services/random.h"

#include <bit>

#include "services/platform.h"

namespace whirl {

namespace {
constexpr Extended stateCount = widenWhole(16777216);
}  // namespace

Single randomSingle(RandomState& state) {
    std::uint64_t next = (static_cast<std::uint64_t>(state.value) * randomMultiplier + randomIncrement) & 0xFFFFFFu;
    state.value = static_cast<std::uint32_t>(next);
    return roundToSingle(widenWhole(state.value) / stateCount);
}

void seedRandom(RandomState& state, double value) {
    auto high = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(value) >> 32);
    std::uint32_t mixed = (high & 0xFFFFu) ^ (high >> 16);
    state.value = mixed << 8 | (state.value & 0xFFu);
}

Single secondsSinceMidnight(Platform& platform) {
    TimeOfDay time = platform.timeOfDay();
    long hundredths = ((time.hours * 60L + time.minutes) * 60L + time.seconds) * 100L + time.hundredths;
    // The double quotient rounded to single is the single nearest to N / 100 for every N of a day.
    return static_cast<Single>(static_cast<double>(hundredths) / 100.0);
}

}  // namespace whirl
