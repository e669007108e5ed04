#pragma once
// The progress line of a capture, for a terminal on standard error.
//  - One line, rewritten in place a few times a second: the frames completed and asked for
//    ("N/M frames"), the rate and the time left. Nothing is shown in the first quarter second, so
//    that short runs stay silent, and nothing when no frames are asked for.
//  - The clock is read only every so many frames (as many as take about ten milliseconds, at most
//    64), so that a run of small frames pays next to nothing for it.
//  - A run of a given length counts its pictures instead of its frames ("N/M pictures").
//  - report puts a line of its own in its place at once (what the end of the run is doing),
//    unless the run is still in its first quarter second.
//  - erase blanks the line and leaves the cursor at its start, as if it had never been there.
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "programs/whirl-capture/key_script.h"

namespace whirl {

class CaptureProgress {
public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();

    CaptureProgress(std::ostream& terminal, std::uint64_t framesAskedFor, Now now = Clock::now,
                    const char* unit = "frames");

    // After every completed frame, with the count so far.
    void frameCompleted(std::uint64_t framesCompleted) {
        if (++framesSinceCheck >= framesPerCheck) check(framesCompleted);
    }
    void report(const std::string& line);
    void erase();

private:
    void show(const std::string& line);
    void check(std::uint64_t framesCompleted);

    std::ostream& terminal;
    std::uint64_t framesAskedFor;
    Now now;
    Clock::time_point start, lastCheck, lastShown;
    std::uint64_t framesSinceCheck = 0;
    std::uint64_t framesPerCheck = 1;
    std::size_t shownLength = 0;
    const char* unit;
};

// "1234/100000 frames, 7012 frames/s, 0:14 left"; the rate and the time left only when known.
std::string progressLine(std::uint64_t framesCompleted, std::uint64_t framesAskedFor, double framesPerSecond,
                         const char* unit = "frames");

// The frames that the key script's "frames" lines ask for together, at most the largest count.
std::uint64_t framesAskedFor(const KeyScript& script);

}  // namespace whirl
