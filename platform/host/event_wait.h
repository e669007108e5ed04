#pragma once
// The one sleep of a binding that waits for its window system, its picture and perhaps its
// standard input, all at once, on their descriptors.
//  - An end signal (break checking) cuts the sleep short, also one that came just before it:
//    the signal's pipe is watched too.
//  - A negative descriptor is left out; the timeout is in milliseconds, -1 for none.
//  - What woke it, in this order: standard input (a read will not block: a byte, the end or an
//    error), the display's connection closed or broken, the display's connection readable, the
//    picture's connection readable, and anything else (a signal, the timeout).
namespace whirl {

struct WaitSources {
    bool standardInput = false;
    int display = -1;
    int picture = -1;
    int timeoutMilliseconds = -1;
};

enum class Woken { input, displayLost, display, picture, other };

Woken waitForSources(const WaitSources& sources);

}  // namespace whirl
