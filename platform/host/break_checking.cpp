#include "platform/host/break_checking.h"

#include <csignal>
#include <cstdio>

namespace whirl {

namespace {
constexpr std::array<int, 4> handledSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// A signal handler can reach nothing but a flag of static storage: the first end signal's number.
volatile std::sig_atomic_t endSignalArrived = 0;

extern "C" void noteEndSignal(int signal) {
    if (endSignalArrived == 0) endSignalArrived = signal;
}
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

void dieOfEndSignal() {
    const int signal = endSignalArrived;
    if (signal == 0) return;
    std::fflush(nullptr);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

}  // namespace whirl
