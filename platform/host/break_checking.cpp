#include "platform/host/break_checking.h"

#include <csignal>

namespace whirl {

namespace {
constexpr std::array<int, 4> handledSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// A signal handler can reach nothing but a flag of static storage.
volatile std::sig_atomic_t endSignalArrived = 0;

extern "C" void noteEndSignal(int) { endSignalArrived = 1; }
}  // namespace

void switchBreakCheckingOff(BreakChecking& state) {
    if (state.switchedOff) return;
    for (std::size_t i = 0; i < handledSignals.size(); ++i) {
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        const bool ignored =
            handledSignals[i] == SIGQUIT || (handledSignals[i] == SIGINT && state.interrupt == Interrupt::ignored);
        action.sa_handler = ignored ? SIG_IGN : noteEndSignal;
        // No SA_RESTART: a wait that the signal interrupts returns, and the flag is seen sooner.
        action.sa_flags = 0;
        sigaction(handledSignals[i], &action, &state.former[i]);
    }
    state.switchedOff = true;
}

void restoreBreakChecking(BreakChecking& state) {
    if (!state.switchedOff) return;
    for (std::size_t i = 0; i < handledSignals.size(); ++i) sigaction(handledSignals[i], &state.former[i], nullptr);
    state.switchedOff = false;
}

bool endWasRequested() { return endSignalArrived != 0; }

}  // namespace whirl
