#include "programs/whirl-capture/capture_display.h"

#include <cassert>
#include <utility>

#include "platform/host/segment_pacing.h"
#include "services/services.h"

namespace whirl {

CaptureDisplay::CaptureDisplay(KeyScript keyScript) : script(std::move(keyScript)) {
    onFrameCompleted = [this] { frameEnded(); };
    onWaitForKey = [this](KeyboardQueue& queue) { waitingForKey(queue); };
    // The program's own ending is captured just before the display would be given back.
    onCloseDisplay = [] { throw CaptureMoment{}; };
}

void CaptureDisplay::attach(Services& attached) { services = &attached; }

void CaptureDisplay::start() {
    assert(services && "attach the services before starting the script");
    typeUpToNextCount(false);
}

void CaptureDisplay::pumpEvents(KeyboardQueue& queue) {
    // Every ending discards the keys typed so far; the ones held here were typed too.
    if (services && services->lifecycle.ending != Ending::none) {
        pressesQueued = pressesTyped;
        return;
    }
    feedQueue(queue);
}

void CaptureDisplay::feedQueue(KeyboardQueue& queue) {
    while (pressesQueued < pressesTyped && queue.size() < KeyboardQueue::capacity)
        queue.push(script.presses[static_cast<std::size_t>(pressesQueued++)]);
}

bool CaptureDisplay::typeUpToNextCount(bool programWaits) {
    bool queued = false;
    if (programWaits) framesToGo = 0;
    for (;;) {
        const bool atEnd = nextFramesLine == script.framesLines.size();
        // Every press up to the next "frames" line is typed at once.
        const std::uint64_t typedUpTo =
            atEnd ? script.presses.size() : script.framesLines[nextFramesLine].pressesBefore;
        if (typedUpTo > pressesTyped) {
            pressesTyped = typedUpTo;
            feedQueue(services->keyboard);
            queued = true;
        }
        if (atEnd) break;
        const FramesLine& line = script.framesLines[nextFramesLine++];
        if (programWaits && !queued) continue;
        framesToGo = line.count;
        if (framesToGo > 0) break;
    }
    return queued;
}

void CaptureDisplay::pace(int segments) {
    MemoryDisplay::pace(segments);
    if (segmentLimit && segmentsPaced >= *segmentLimit) throw CaptureMoment{};
    if (!onPicture) return;
    while (std::int64_t{segmentsPaced} * picturesPerSecond >= std::int64_t{nextPicture} * segmentsPerSecond)
        onPicture(nextPicture++);
}

void CaptureDisplay::frameEnded() {
    if (onFrameImage) onFrameImage(framesCompleted);
    const bool endsWithScript = !segmentLimit;
    if (endsWithScript && scriptExhausted()) throw CaptureMoment{};
    if (framesToGo > 0 && --framesToGo == 0) {
        // A script ending with "frames N" is captured at the frame end that completes the count;
        // keys queued after it get the frames up to the next frame end.
        bool queued = typeUpToNextCount(false);
        if (endsWithScript && scriptExhausted() && !queued) throw CaptureMoment{};
    }
}

void CaptureDisplay::waitingForKey(KeyboardQueue&) {
    if (scriptExhausted() || !typeUpToNextCount(true)) throw CaptureMoment{};
}

}  // namespace whirl
