#pragma once
// A display that lives in memory: the surface is simply the program's own, nothing is paced,
// and the clock, the console flags and what happens at the waiting points are set by its owner
// (the headless runner and the tests).
#include <functional>

#include "services/platform.h"

namespace whirl {

class MemoryDisplay : public Platform {
public:
    TimeOfDay clock{};
    bool consoleInput = true;
    bool consoleOutput = true;
    bool displayAvailable = true;

    // Called when the program waits for a key and the queue is empty. The default requests the
    // end, since no key can ever arrive.
    std::function<void(KeyboardQueue&)> onWaitForKey;
    std::function<void()> onFrameCompleted;
    std::function<void()> onCloseDisplay;

    long framesCompleted = 0;
    long segmentsPaced = 0;
    int bellsSounded = 0;
    bool displayOpen = false;
    const Screen* surface = nullptr;

    bool openDisplay(const Screen& screen, std::string& reason) override;
    void closeDisplay() override;
    void pumpEvents(KeyboardQueue&) override {}
    void waitForKey(KeyboardQueue& queue) override;
    void pace(int segments) override { segmentsPaced += segments; }
    void frameCompleted() override;
    void soundBell() override { ++bellsSounded; }
    TimeOfDay timeOfDay() override { return clock; }
    bool isConsole(int descriptor) override { return descriptor == 0 ? consoleInput : consoleOutput; }
    void disableBreakChecking() override {}
    void restoreBreakChecking() override {}
};

}  // namespace whirl
