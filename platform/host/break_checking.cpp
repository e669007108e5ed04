#include "platform/host/break_checking.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

namespace whirl {

namespace {
constexpr std::array<int, 4> handledSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// A signal handler can reach nothing but a flag of static storage: the first end signal's number.
// Atomic, since the screensaver's programs on other threads look at it too.
std::atomic<int> endSignalArrived = 0;
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs a lock-free flag");
// ... and a pipe: a byte written there wakes a wait that began just before the signal came.
int wakeUpEnds[2] = {-1, -1};

extern "C" void noteEndSignal(int signal) {
    int none = 0;
    endSignalArrived.compare_exchange_strong(none, signal);
    if (wakeUpEnds[1] >= 0) {
        const int savedErrno = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(wakeUpEnds[1], &byte, 1);
        errno = savedErrno;
    }
}
}  // namespace

void switchBreakCheckingOff(BreakChecking& state) {
    if (state.switchedOff) return;
    // Made once for the whole process; a full pipe (nobody reads it) only drops the byte.
    if (wakeUpEnds[0] < 0 && pipe(wakeUpEnds) == 0) {
        for (int end : wakeUpEnds) {
            fcntl(end, F_SETFD, FD_CLOEXEC);
            fcntl(end, F_SETFL, O_NONBLOCK);
        }
    }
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

int endSignalDescriptor() { return wakeUpEnds[0]; }

}  // namespace whirl
