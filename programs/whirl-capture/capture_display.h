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
//    moment (unless the run has a length of its own); so is the program's own ending, when it
//    closes the display. CaptureMoment is thrown
//    from the hook and unwinds out of the engine and the services to the runner.
#include <cstdint>
#include <functional>
#include <optional>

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

    // Counts the segments paced; see onPicture and segmentLimit.
    void pace(int segments) override;

    // Called after every completed frame, before the capture check, with the count so far.
    std::function<void(long framesCompleted)> onFrameImage;
    // Called when the program's pace reaches the moment of picture k, k / 60 s at 10,000 segments
    // a second, as the window shows them: at the first pass after which 60 x the segments paced
    // are at least 10,000 x k (picture 0 at the first pass).
    std::function<void(long picture)> onPicture;
    // A run of a given length: the capture moment comes at the pass that brings the segments paced
    // to the limit (before that pass's picture), and an exhausted script no longer ends the run at a
    // frame end. A wait for a key with nothing left to type still does.
    std::optional<std::int64_t> segmentLimit;

    bool scriptExhausted() const {
        return nextFramesLine == script.framesLines.size() && pressesTyped == script.presses.size() && framesToGo == 0;
    }
    std::uint64_t keysWaiting() const { return pressesTyped - pressesQueued; }

private:
    void frameEnded();
    void waitingForKey(KeyboardQueue& queue);
    // Types the presses up to the next "frames" line with a count, which it then waits for, or
    // to the end of the script; true when it typed a key. While the program waits for a key,
    // a "frames" line met before any key counts as done.
    bool typeUpToNextCount(bool programWaits);
    // Moves waiting presses into the program's queue while it has room.
    void feedQueue(KeyboardQueue& queue);

    KeyScript script;
    // The presses are walked in place: those before pressesTyped have been typed, and those from
    // pressesQueued on wait here for room in the queue.
    std::uint64_t pressesTyped = 0;
    std::uint64_t pressesQueued = 0;
    std::size_t nextFramesLine = 0;
    std::uint64_t framesToGo = 0;
    long nextPicture = 0;
    Services* services = nullptr;
};

}  // namespace whirl
