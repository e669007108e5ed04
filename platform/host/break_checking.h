#pragma once
// The host's break checking while the window runs.
//  - Switched off: SIGINT and SIGQUIT (Ctrl+C and Ctrl+\ in the starting terminal) are ignored,
//    so that only the program's own keys can stop it. SIGTERM and SIGHUP, an orderly request to
//    end, are noted and end the program as Esc does (endWasRequested).
//  - A program that reads no keys (the screensaver) takes SIGINT as a request to end as well.
//  - Restoring puts back the dispositions found when it was switched off. Both are idempotent.
#include <signal.h>

#include <array>

namespace whirl {

enum class Interrupt { ignored, endsTheProgram };

struct BreakChecking {
    Interrupt interrupt = Interrupt::ignored;  // what SIGINT does while switched off
    bool switchedOff = false;
    std::array<struct sigaction, 4> former{};  // SIGINT, SIGQUIT, SIGTERM, SIGHUP
};

void switchBreakCheckingOff(BreakChecking& state);
void restoreBreakChecking(BreakChecking& state);

// Whether an end signal (SIGTERM, SIGHUP, or SIGINT when it ends the program) has arrived since
// break checking was first switched off.
bool endWasRequested();
// A descriptor that becomes readable when such a signal arrives, for a wait on descriptors; -1
// before break checking was first switched off.
int endSignalDescriptor();

// For a program that a daemon ends with a signal (the screensaver): once the run has ended and
// everything is given back, the first end signal that arrived takes its default action, so that
// the process dies of it, as whoever sent it expects. Returns when none arrived.
void dieOfEndSignal();

}  // namespace whirl
