#pragma once
// A display that lives in memory: the surface is simply the program's own, nothing is paced,
// and the clock, the console flags, the standard streams and what happens at the waiting points
// are set by its owner (the headless runner and the tests).
#include <cstddef>
#include <functional>
#include <string>

#include "services/platform.h"

namespace whirl {

class MemoryDisplay : public Platform {
public:
    TimeOfDay clock{};
    bool consoleInput = true;
    bool consoleOutput = true;
    bool displayAvailable = true;

    // The standard streams, used while the flags above say they are not the console: input is
    // read from standardInput byte by byte after interruptedReads reads that a signal cut short;
    // output is appended to standardOutput at once.
    std::string standardInput;
    std::size_t inputRead = 0;
    int interruptedReads = 0;
    std::string standardOutput;

    // Called when the program waits for a key and the queue is empty. The default requests the
    // end, since no key can ever arrive.
    std::function<void(KeyboardQueue&)> onWaitForKey;
    std::function<void()> onFrameCompleted;
    std::function<void()> onCloseDisplay;

    long framesCompleted = 0;
    long segmentsPaced = 0;
    int bellsSounded = 0;
    int lineInputsStarted = 0;
    int lineInputsEnded = 0;
    bool displayOpen = false;
    bool displayRefused = false;  // openDisplay found displayAvailable false
    const Screen* surface = nullptr;

    bool openDisplay(const Screen& screen, std::string& reason) override;
    void closeDisplay() override;
    bool displayFailed() const override { return displayRefused; }
    void pumpEvents(KeyboardQueue&) override {}
    void waitForKey(KeyboardQueue& queue) override;
    void lineInputStarted() override { ++lineInputsStarted; }
    void lineInputEnded() override { ++lineInputsEnded; }
    void pace(int segments) override { segmentsPaced += segments; }
    void frameCompleted() override;
    void soundBell() override { ++bellsSounded; }
    TimeOfDay timeOfDay() override { return clock; }
    bool isConsole(StandardStream stream) override {
        return stream == StandardStream::input ? consoleInput : consoleOutput;
    }
    int readStandardInput() override;
    void writeStandardOutput(std::string_view bytes) override { standardOutput.append(bytes); }
    void flushStandardOutput() override {}
    void disableBreakChecking() override {}
    void restoreBreakChecking() override {}
};

}  // namespace whirl
