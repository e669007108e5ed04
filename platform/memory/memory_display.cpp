/*
 * Stands in for a real display and console by recording calls in public members and running its
 * owner's hooks.
 */
#include "platform/memory/memory_display.h"

#include "services/keyboard.h"

namespace whirl {

bool MemoryDisplay::openDisplay(const Screen& screen, std::string& reason) {
    if (!displayAvailable) {
        reason = "no display in memory";
        displayRefused = true;
        return false;
    }
    surface = &screen;
    displayOpen = true;
    return true;
}

void MemoryDisplay::closeDisplay() {
    // The hook runs before displayOpen is cleared, so it still sees the display as open.
    if (onCloseDisplay) onCloseDisplay();
    displayOpen = false;
}

void MemoryDisplay::waitForKey(KeyboardQueue& queue) {
    if (onWaitForKey)
        onWaitForKey(queue);
    else
        queue.endRequested = true;
}

void MemoryDisplay::frameCompleted() {
    // Counted first, so that the hook finds the finished frame included.
    ++framesCompleted;
    if (onFrameCompleted) onFrameCompleted();
}

int MemoryDisplay::readStandardInput() {
    // Interruptions use up no input: with 2 set and "a" waiting, the calls return inputInterrupted
    // twice, then 97, then inputEnded.
    if (interruptedReads > 0) {
        --interruptedReads;
        return inputInterrupted;
    }
    if (inputRead >= standardInput.size()) return inputEnded;
    // The cast keeps bytes of 128 and above from turning negative where char is signed.
    return static_cast<unsigned char>(standardInput[inputRead++]);
}

}  // namespace whirl
