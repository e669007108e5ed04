#pragma once
// What ends the screensaver on the overlay: the first key or button pressed, the first touch or
// turn of a wheel, at once; and a push of the pointer, more than `reach` pixels from where it
// stood, once the first half second has passed. Before that the pointer may still move by
// itself (the compositor places it as the surfaces come, a hand leaves the mouse): where it
// stands then is where it rests. A pointer that enters another surface rests where it entered.
#include <cstdint>

#include "services/clock_units.h"

namespace whirl {

class OverlayInput {
public:
    static constexpr std::int64_t settling = nanosecondsPerSecond / 2;
    static constexpr double reach = 8;

    // Started at that time on the monotonic clock.
    explicit OverlayInput(std::int64_t started) : start(started) {}

    // The pointer entered a surface at (x, y) of it.
    void entered(double x, double y);
    // The pointer moved to (x, y) of the surface it is on, at the time; whether that ends it.
    bool moved(double x, double y, std::int64_t now);

private:
    std::int64_t start;
    bool resting = false;
    double restX = 0, restY = 0;
};

}  // namespace whirl
