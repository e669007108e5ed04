#pragma once
// A display that shows several programs side by side, each on a thread of its own: the
// screensaver's pattern of its own on each monitor or output.
//  - The display says how many programs it wants (one for each picture, or one for all of them)
//    and hands each its platform; runPrograms starts a thread for each as soon as it is wanted,
//    while the calling thread serves the display (reads its events, where it reads them itself).
//  - Once any program has ended (an end signal, the window gone, a key on the overlay, a run-time
//    error), all are asked to end; the status is the highest of theirs.
//  - Program i reads the time of day i seconds on (laterTimeOfDay), so that programs started at
//    once still seed their random sequences apart.
#include <functional>

#include "services/platform.h"

namespace whirl {

class ProgramDisplay {
public:
    virtual ~ProgramDisplay() = default;

    // The platform of the program with that index (0 first), made when first asked for.
    virtual Platform& program(int index) = 0;
    // Serves the display until more programs than `running` are wanted (returns how many), or
    // the programs are to end (returns 0).
    virtual int serve(int running) = 0;
    // Asks every program to end at its next pump, and serve to return 0.
    virtual void endPrograms() = 0;
};

// Runs the program of that index on its platform to its end; returns its exit status.
using ProgramStart = std::function<int(Platform& platform, int index)>;

// Program 0 at once and the others as the display wants them; returns when all have ended.
int runPrograms(ProgramDisplay& display, const ProgramStart& start);

// The time of day `seconds` on, from 0 again past midnight.
TimeOfDay laterTimeOfDay(TimeOfDay time, int seconds);

}  // namespace whirl
