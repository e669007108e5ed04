/*
 * Starts a program in a child process with its standard streams arranged in one of three ways,
 * then follows it until it ends. start forks and leaves the child's id, the open descriptors and
 * the paths of two output files in members; waitForExit polls that id, running is the same poll
 * with no wait, and the readers open the files afresh on each call. The destructor ends a child
 * still going and gives everything back.
 */
#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "user_switch.h"

namespace whirl::e2e {

using namespace std::chrono_literals;

ProgramRun::~ProgramRun() {
    // The test for a child comes first: with none, waitForExit returns nothing, which running
    // takes for a program still going, and kill with -1 would signal every process this user may
    // reach.
    if (child > 0 && running()) {
        kill(child, SIGKILL);
        waitForExit(5s);
    }
    if (terminal >= 0) close(terminal);
    if (idleWriter >= 0) close(idleWriter);
    if (!errorPath.empty()) unlink(errorPath.c_str());
    if (!logPath.empty()) unlink(logPath.c_str());
}

bool ProgramRun::start(const std::string& displayName, std::string& reason, StartedFrom from,
                       const Environment& environment, const std::vector<std::string>& arguments) {
    std::string terminalName;
    if (from == StartedFrom::terminal) {
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
            reason = "no pseudo-terminal for the program";
            return false;
        }
        // Without this the read in drainTerminal would block as soon as the program had nothing
        // more to say.
        fcntl(terminal, F_SETFL, O_NONBLOCK);
        terminalName = ptsname(terminal);
    }
    int idle[2] = {-1, -1};
    if (from == StartedFrom::idlePipe && pipe(idle) != 0) {
        reason = "no pipe for the program's standard input";
        return false;
    }
    const char* temporary = getenv("TMPDIR");
    const std::string base = std::string(temporary ? temporary : "/tmp") + "/whirl-e2e-" + std::to_string(getpid());
    errorPath = base + ".err";
    logPath = base + ".log";
    std::vector<char*> argv{const_cast<char*>("whirl")};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    child = fork();
    if (child == 0) {
        // A session of its own: the terminal, if any, becomes its controlling terminal.
        setsid();
        // After setsid the child leads a session without a terminal, so opening one here without
        // O_NOCTTY makes it the controlling one.
        const int in = terminal >= 0  ? open(terminalName.c_str(), O_RDWR)
                       : idle[0] >= 0 ? idle[0]
                                      : open("/dev/null", O_RDONLY);
        // If the child kept this end, its standard input could not reach end of file even after
        // the test closes idleWriter.
        if (idle[1] >= 0) close(idle[1]);
        const int out = terminal >= 0 ? in : open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (displayName.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", displayName.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        setenv("SDL_AUDIODRIVER", "dummy", 1);  // no sound server to look for
        // Set last, so a caller's entry wins over the defaults above, DISPLAY included.
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        if (account) becomeUser(account->first, account->second);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; waitForExit then reports 127, while start has already
        // returned true.
        _exit(127);
    }
    if (idle[0] >= 0) {
        close(idle[0]);
        idleWriter = idle[1];
    }
    if (child < 0) {
        reason = "cannot start a process for " + program;
        return false;
    }
    return true;
}

void ProgramRun::runAs(const std::string& programFile, uid_t user, gid_t group) {
    program = programFile;
    account = std::pair{user, group};
}

// A terminal buffers only so much: unread output would in time block the program in its write.
void ProgramRun::drainTerminal() const {
    char buffer[256];
    while (terminal >= 0 && read(terminal, buffer, sizeof buffer) > 0) {}
}

bool ProgramRun::running() { return !waitForExit(0ms).has_value(); }

std::optional<int> ProgramRun::waitForExit(std::chrono::milliseconds limit) {
    // A child can be collected only once, so the first status is kept for later calls.
    if (exitStatus || child <= 0) return exitStatus;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        drainTerminal();
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return exitStatus;
        }
        // Tested after waitpid, so even a limit of zero looks once.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

std::string ProgramRun::log() const {
    std::ifstream file(logPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::string ProgramRun::errors() const {
    std::ifstream file(errorPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::string ProgramRun::ownComplaints() const {
    std::ifstream file(errorPath);
    std::string line, complaints;
    while (std::getline(file, line))
        if (line.rfind("whirl:", 0) == 0) complaints += line + "\n";
    return complaints;
}

}  // namespace whirl::e2e
