/*
 * Runs the screen saver program as a child process with chosen arguments, display and, if given, a
 * window to draw in. Input and output go to the null device, and standard error to a file that
 * errors() returns whole. Waiting polls the child and keeps its status for later calls.
 */
#include "saver_run.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace whirl::e2e {

using namespace std::chrono_literals;

SaverRun::~SaverRun() {
    if (child > 0 && running()) {
        kill(child, SIGKILL);
        waitForExit(5s);
    }
    if (!errorPath.empty()) unlink(errorPath.c_str());
}

bool SaverRun::start(const std::string& displayName, const std::vector<std::string>& arguments,
                     const std::optional<std::string>& saverWindow, std::string& reason) {
    const char* temporary = getenv("TMPDIR");
    // The counter gives each run in this process its own error file.
    static int runs = 0;
    errorPath = std::string(temporary ? temporary : "/tmp") + "/whirl-e2e-saver-" + std::to_string(getpid()) + "-" +
                std::to_string(++runs);
    const std::string program = std::string(WHIRL_BINARY_DIR) + "/whirl-saver";
    std::vector<std::string> words{"whirl-saver"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so that vector must be complete before this
    // loop and stay unchanged until execv.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    child = fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_RDWR);
        const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(err, 2);
        setenv("DISPLAY", displayName.c_str(), 1);
        // The variable is removed when no window is given, so that one inherited from the test's
        // own environment has no effect.
        if (saverWindow)
            setenv("XSCREENSAVER_WINDOW", saverWindow->c_str(), 1);
        else
            unsetenv("XSCREENSAVER_WINDOW");
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (child < 0) {
        reason = "cannot start a process for " + program;
        return false;
    }
    return true;
}

bool SaverRun::running() { return !waitForExit(0ms).has_value(); }

std::optional<int> SaverRun::waitForExit(std::chrono::milliseconds limit) {
    if (exitStatus || child <= 0) return exitStatus;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            // Follows the shell's convention for signals: an end by SIGTERM, number 15, gives 143.
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
            return exitStatus;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
}

// The check on child matters: kill with -1 would signal every process this user may reach.
bool SaverRun::signal(int number) const { return child > 0 && kill(child, number) == 0; }

std::string SaverRun::errors() const {
    std::ifstream file(errorPath);
    return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace whirl::e2e
