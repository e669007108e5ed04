#pragma once
// The in-memory display of the headless runner, driven by a key script.
//  - Key items go into the keyboard queue at once, in order, up to the next "frames" line; keys
//    beyond the queue's capacity wait here and enter the queue whenever the program looks at it
//    (every poll and every wait pumps events first). An ending that discards the typed keys
//    discards those waiting here too.
//  - "frames N" resumes the script right after the frame end that completes the count.
//  - While the program waits for a key with an empty queue, the script goes on at once and a
//    "frames" line met before any key counts as done.
//  - Once the script is exhausted, the next frame end or a wait with an empty queue is the capture
//    moment; so is the program's own ending, when it closes the display. CaptureMoment is thrown
//    from the hook and unwinds out of the engine and the services to the runner.
#include <cstdint>
#include <deque>
#include <functional>

#include "platform/memory/memory_display.h"
#include "programs/whirl-capture/key_script.h"

namespace whirl {

struct Services;

// Thrown at the capture moment.
struct CaptureMoment {};

class CaptureDisplay : public MemoryDisplay {
public:
    explicit CaptureDisplay(KeyScript script);
    CaptureDisplay(const CaptureDisplay&) = delete;
    CaptureDisplay& operator=(const CaptureDisplay&) = delete;

    // The services whose queue is fed and whose ending is watched; set before start.
    void attach(Services& services);
    // Goes through the script up to the first "frames" line with a count.
    void start();

    void pumpEvents(KeyboardQueue& queue) override;

    // Called after every completed frame, before the capture check, with the count so far.
    std::function<void(long framesCompleted)> onFrameImage;

    bool scriptExhausted() const { return next == script.items.size() && framesToGo == 0; }
    std::size_t keysWaiting() const { return waiting.size(); }

private:
    void frameEnded();
    void waitingForKey(KeyboardQueue& queue);
    // Handles items until a "frames" line with a count or the end; true when it queued a key.
    bool goOn(bool programWaits);
    void feed(KeyPress press);

    KeyScript script;
    std::size_t next = 0;
    std::uint64_t framesToGo = 0;
    std::deque<KeyPress> waiting;
    Services* services = nullptr;
};

}  // namespace whirl
