#pragma once
// The program's window: the surface scaled by a whole factor, paced drawing, keys and the bell.
#include "platform/platform.h"

namespace whirl {

class SdlWindow : public Platform {
public:
    SdlWindow();
    ~SdlWindow() override;

    bool openDisplay(const Screen& screen, std::string& reason) override;
    void closeDisplay() override;
    void pumpEvents(KeyboardQueue& queue) override;
    void waitForKey(KeyboardQueue& queue) override;
    void pace(int segments) override;
    void frameCompleted() override {}
    void soundBell() override;
    TimeOfDay timeOfDay() override;
    bool isConsole(int descriptor) override;
    void disableBreakChecking() override;
    void restoreBreakChecking() override;

private:
    struct Impl;
    Impl* impl;
};

}  // namespace whirl
