/*
 * Reads the real-time clock once and splits it into local hours, minutes, seconds and hundredths
 * (0 to 99).
 */
#include "platform/host/local_time.h"

#include <ctime>

namespace whirl {

TimeOfDay localTimeOfDay() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec < 60 ? local.tm_sec : 59,
                     static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace whirl
