#include "programs/whirl-capture/temporary_files.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace whirl {

namespace {

constexpr std::array<int, 4> endingSignals{SIGTERM, SIGINT, SIGHUP, SIGPIPE};

// Far more than the outputs of one run.
std::array<std::atomic<const char*>, 64> temporaryFiles{};
static_assert(std::atomic<const char*>::is_always_lock_free, "the signal handler reads the table");

extern "C" void removeTemporaryFilesAndEnd(int number) {
    const int savedErrno = errno;
    for (const std::atomic<const char*>& entry : temporaryFiles)
        if (const char* path = entry.load()) ::unlink(path);
    errno = savedErrno;
    // The handler was reset to the default on entry; the signal, held back until the handler
    // returns, then ends the process with the status it always gives.
    ::raise(number);
}

sigset_t endingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : endingSignals) sigaddset(&set, number);
    return set;
}

}  // namespace

bool rememberTemporaryFile(const std::string& path) {
    for (std::atomic<const char*>& entry : temporaryFiles) {
        const char* empty = nullptr;
        if (entry.compare_exchange_strong(empty, path.c_str())) return true;
    }
    return false;
}

void forgetTemporaryFile(const std::string& path) {
    for (std::atomic<const char*>& entry : temporaryFiles) {
        const char* expected = path.c_str();
        entry.compare_exchange_strong(expected, nullptr);
    }
}

void removeTemporaryFilesOnSignals() {
    for (int number : endingSignals) {
        struct sigaction former {};
        if (sigaction(number, nullptr, &former) != 0) continue;
        // A signal ignored by whoever started the program stays ignored (nohup, a shell's
        // background job).
        if (former.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removeTemporaryFilesAndEnd;
        action.sa_mask = endingSignalSet();
        action.sa_flags = SA_RESETHAND;
        sigaction(number, &action, nullptr);
    }
}

SignalsHeldBack::SignalsHeldBack() {
    const sigset_t set = endingSignalSet();
    held = sigprocmask(SIG_BLOCK, &set, &former) == 0;
}

SignalsHeldBack::~SignalsHeldBack() {
    if (held) sigprocmask(SIG_SETMASK, &former, nullptr);
}

}  // namespace whirl
