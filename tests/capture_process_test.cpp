// The headless runner as a process: a signal in mid-run leaves no temporary file and no earlier
// file changed, an unreadable standard input is refused, and running out of memory is reported.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "capture_test_support.h"

namespace whirl {
namespace {

using namespace capture_testing;
using namespace std::chrono_literals;

#ifdef WHIRL_EMULATOR
const std::string emulator = WHIRL_EMULATOR " ";
#else
const std::string emulator;
#endif

std::string quoted(const std::string& word) {
    std::string result = "'";
    for (char c : word) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

struct Finished {
    int status = -1;  // the exit status, or -1
    int signal = 0;   // the signal that ended it, or 0
    bool inTime = true;
};

// What the run gets as standard input.
struct StandardInput {
    enum class Kind { inherited, closed, openedForReading, openedForWriting, pipe } kind = Kind::inherited;
    std::string path;      // for the opened kinds
    int pipeReadEnd = -1;  // for a pipe
};

// Runs the binary (behind the emulator of a cross build) with the arguments, through the shell
// with `limits` before it (such as "ulimit -v N"); errors go to `errors`. Started by posix_spawn,
// which works under the emulator where fork does not.
class CaptureProcess {
public:
    CaptureProcess(const std::vector<std::string>& arguments, const std::string& errors,
                   const StandardInput& input = {}, const std::string& limits = "") {
        std::string command = limits + "exec " + emulator + quoted(std::string(WHIRL_BINARY_DIR) + "/whirl-capture");
        for (const std::string& argument : arguments) command += " " + quoted(argument);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        switch (input.kind) {
            case StandardInput::Kind::inherited: break;
            case StandardInput::Kind::closed: posix_spawn_file_actions_addclose(&actions, 0); break;
            case StandardInput::Kind::openedForReading:
                posix_spawn_file_actions_addopen(&actions, 0, input.path.c_str(), O_RDONLY, 0);
                break;
            case StandardInput::Kind::openedForWriting:
                posix_spawn_file_actions_addopen(&actions, 0, input.path.c_str(), O_WRONLY | O_CREAT, 0600);
                break;
            case StandardInput::Kind::pipe: posix_spawn_file_actions_adddup2(&actions, input.pipeReadEnd, 0); break;
        }
        // The run starts with the end signals at their defaults, as from a terminal: a test binary
        // started in the background by a shell ignores SIGINT, and that would be inherited.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults, none;
        sigemptyset(&defaults);
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, number);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        const char* words[] = {"sh", "-c", command.c_str(), nullptr};
        if (posix_spawn(&child, "/bin/sh", &actions, &attributes, const_cast<char* const*>(words), environ) != 0)
            child = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CaptureProcess() {
        if (child > 0 && waitpid(child, nullptr, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    pid_t pid() const { return child; }

    // Waits up to the limit, killing it after that.
    Finished finish(std::chrono::seconds limit = 60s) {
        Finished finished;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                finished.inTime = false;
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        child = -1;
        if (WIFEXITED(status)) finished.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) finished.signal = WTERMSIG(status);
        return finished;
    }

private:
    pid_t child = -1;
};

bool temporaryFilesIn(const ScratchDirectory& scratch, std::size_t count) {
    std::size_t found = 0;
    for (const std::string& name : scratch.entries())
        if (name.find(".tmp-") != std::string::npos) ++found;
    return found == count;
}

// The size of an output's temporary file, 0 while it has none.
std::uintmax_t temporaryBytesOf(const ScratchDirectory& scratch, const std::string& output) {
    for (const std::string& name : scratch.entries())
        if (name.find(output) != std::string::npos && name.find(".tmp-") != std::string::npos) {
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(scratch.file(name), error);
            return error ? 0 : size;
        }
    return 0;
}

TEST(CaptureProcess, ASignalInMidRunRemovesTheTemporaryFilesAndLeavesTheEarlierOnes) {
    for (int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(number));
        ScratchDirectory scratch;
        // Far more frames than the run gets through before the signal.
        writeFile(scratch.file("keys"), "key Enter\nframes 100000000\n");
        const std::vector<std::string> outputs{"out.png", "out.gif", "out.json"};
        for (const std::string& name : outputs) writeFile(scratch.file(name), "earlier " + name);
        const std::vector<std::string> before = scratch.entries();
        CaptureProcess run({"--clock", "12:00:00.00", "--keys", scratch.file("keys"), "--png", scratch.file("out.png"),
                            "--gif", scratch.file("out.gif"), "--state", scratch.file("out.json")},
                           scratch.file("../" + scratch.path.filename().string() + ".err"));
        ASSERT_GT(run.pid(), 0);
        // Mid-run: every output has its temporary file, and the animation's holds images already.
        const auto midRun = [&] {
            return temporaryFilesIn(scratch, outputs.size()) && temporaryBytesOf(scratch, "out.gif") > 16384;
        };
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!midRun() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(midRun());
        kill(run.pid(), number);
        const Finished finished = run.finish();
        EXPECT_TRUE(finished.inTime);
        EXPECT_EQ(finished.signal, number) << "status " << finished.status;
        EXPECT_EQ(scratch.entries(), before);
        for (const std::string& name : outputs) EXPECT_EQ(readFile(scratch.file(name)), "earlier " + name);
        std::filesystem::remove(scratch.path.string() + ".err");
    }
}

TEST(CaptureProcess, AClosedOrUnreadableStandardInputIsRefused) {
    ScratchDirectory scratch;
    struct Case {
        const char* name;
        StandardInput input;
        std::string reason;
    };
    const std::string directory = scratch.path.string();
    const std::vector<Case> cases{
        {"closed", {StandardInput::Kind::closed, "", -1}, "Bad file descriptor"},
        {"a directory", {StandardInput::Kind::openedForReading, directory, -1}, "Is a directory"},
        {"open for writing only", {StandardInput::Kind::openedForWriting, directory + "/w", -1}, "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string errors = directory + ".err";
        CaptureProcess run({"--keys", "-", "--png", scratch.file("out.png")}, errors, c.input);
        const Finished finished = run.finish();
        EXPECT_EQ(finished.status, 2);
        EXPECT_EQ(readFile(errors), "whirl-capture: --keys: cannot read the standard input: " + c.reason + "\n");
        EXPECT_FALSE(std::filesystem::exists(scratch.file("out.png")));
        std::filesystem::remove(errors);
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(WHIRL_EMULATOR)
// The sanitizers and the emulator need more address space than the limit leaves.
TEST(CaptureProcess, RunningOutOfMemoryIsOneLineAndStatusTwo) {
    ScratchDirectory scratch;
    // 300 lines of a million presses need some 600 MB, beyond the limit of 256 MB.
    const std::string line = "text " + std::string(999995, 'x') + "\n";
    std::string script;
    for (int i = 0; i < 30; ++i) script += line;
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    CaptureProcess run({"--keys", "-", "--png", scratch.file("out.png")}, scratch.path.string() + ".err",
                       {StandardInput::Kind::pipe, "", pipeEnds[0]}, "ulimit -v 262144; ");
    close(pipeEnds[0]);
    // Fed until the run stops reading; a write then fails instead of raising SIGPIPE here.
    std::thread feeder([&] {
        const auto former = signal(SIGPIPE, SIG_IGN);
        auto feed = [&] {
            for (int copy = 0; copy < 10; ++copy)
                for (std::size_t at = 0; at < script.size();) {
                    const ssize_t put = write(pipeEnds[1], script.data() + at, script.size() - at);
                    if (put <= 0) return;
                    at += static_cast<std::size_t>(put);
                }
        };
        feed();
        close(pipeEnds[1]);
        signal(SIGPIPE, former);
    });
    const Finished finished = run.finish();
    feeder.join();
    EXPECT_EQ(finished.status, 2) << "signal " << finished.signal;
    EXPECT_EQ(readFile(scratch.path.string() + ".err"), "whirl-capture: out of memory\n");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("out.png")));
    std::filesystem::remove(scratch.path.string() + ".err");
}
#endif

}  // namespace
}  // namespace whirl
