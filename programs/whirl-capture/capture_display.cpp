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
    goOn(false);
}

void CaptureDisplay::pumpEvents(KeyboardQueue& queue) {
    // Every ending discards the keys typed so far; the ones held here were typed too.
    if (services && services->lifecycle.ending != Ending::none) {
        waiting.clear();
        return;
    }
    while (!waiting.empty() && queue.size() < KeyboardQueue::capacity) {
        queue.push(waiting.front());
        waiting.pop_front();
    }
}

void CaptureDisplay::feed(KeyPress press) {
    KeyboardQueue& queue = services->keyboard;
    if (waiting.empty() && queue.push(press)) return;
    waiting.push_back(press);
}

bool CaptureDisplay::goOn(bool programWaits) {
    bool queued = false;
    if (programWaits) framesToGo = 0;
    while (next < script.items.size()) {
        const ScriptItem& item = script.items[next++];
        if (item.kind == ScriptItem::Kind::key) {
            feed(item.press);
            queued = true;
            continue;
        }
        if (programWaits && !queued) continue;
        framesToGo = item.frames;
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
        bool queued = goOn(false);
        if (endsWithScript && scriptExhausted() && !queued) throw CaptureMoment{};
    }
}

void CaptureDisplay::waitingForKey(KeyboardQueue&) {
    if (scriptExhausted() || !goOn(true)) throw CaptureMoment{};
}

}  // namespace whirl
