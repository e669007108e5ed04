// The real program in its window: break checking, the orderly end on request, and the start
// without any display.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string whirlPath = std::string(WHIRL_BINARY_DIR) + "/whirl";

std::string temporaryPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/whirl-process-" + std::to_string(getpid()) + "-" + name;
}

std::string contentsOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

struct Child {
    pid_t pid = -1;
    int terminal = -1;  // the controlling side of the child's terminal, or -1
    std::string outputPath, errorPath;
};

// How the standard streams are set up. The terminal, where there is one, is a fresh pseudo-
// terminal and the program's controlling terminal, as when started from a shell; without one,
// as when a desktop launcher starts it.
enum class Streams {
    terminal,                 // both streams the terminal
    nullInputOnATerminal,     // input /dev/null, output the terminal
    nullInputWithoutTerminal  // input /dev/null, output a file
};

// Starts whirl with the environment changed as given (a value of nullptr removes the variable).
// Output and errors go to files when not the terminal.
Child start(const std::vector<std::pair<const char*, const char*>>& environment, Streams streams) {
    const bool withTerminal = streams != Streams::nullInputWithoutTerminal;
    Child child;
    child.outputPath = temporaryPath("out");
    child.errorPath = temporaryPath("err");
    std::string terminalName;
    if (withTerminal) {
        child.terminal = posix_openpt(O_RDWR | O_NOCTTY);
        if (child.terminal < 0 || grantpt(child.terminal) != 0 || unlockpt(child.terminal) != 0) return child;
        terminalName = ptsname(child.terminal);
    }
    child.pid = fork();
    if (child.pid == 0) {
        setsid();
        int terminal = withTerminal ? open(terminalName.c_str(), O_RDWR) : -1;
        int in = streams == Streams::terminal ? terminal : open("/dev/null", O_RDONLY);
        int out = withTerminal ? terminal : open(child.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(child.errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& [name, value] : environment) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
        execl(whirlPath.c_str(), "whirl", static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// The exit status, or -1 when the child did not exit by itself within the limit (it is killed).
int waitForExit(Child& child, std::chrono::milliseconds limit) {
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (waitpid(child.pid, &status, WNOHANG) == 0) {
        if (child.terminal >= 0) {
            char drain[256];
            while (read(child.terminal, drain, sizeof drain) > 0) {}
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void cleanUp(Child& child) {
    if (child.terminal >= 0) close(child.terminal);
    unlink(child.outputPath.c_str());
    unlink(child.errorPath.c_str());
}

// Reads a mask line ("SigIgn:" or "SigCgt:") of the process's status.
unsigned long long signalMask(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size()), nullptr, 16);
    return 0;
}

bool breakCheckingIsOff(pid_t pid) {
    const auto bit = [](int signal) { return 1ull << (signal - 1); };
    return (signalMask(pid, "SigIgn:") & bit(SIGINT)) != 0 && (signalMask(pid, "SigCgt:") & bit(SIGTERM)) != 0;
}

// Starts whirl in its (invisible, named) window on a terminal and waits until its break checking
// is off, so that the signals sent next meet the program's own dispositions.
Child startInWindow() {
    Child child = start({{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}, Streams::terminal);
    if (child.pid <= 0) return child;
    fcntl(child.terminal, F_SETFL, O_NONBLOCK);
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!breakCheckingIsOff(child.pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    return child;
}

bool stillRunning(const Child& child) {
    int status = 0;
    return waitpid(child.pid, &status, WNOHANG) == 0;
}

// Line end, message, " in module WHIRL    at address ", XXXX:XXXX in upper-case hexadecimal, line end.
bool isErrorReport(const std::string& text, const std::string& message) {
    const std::string head = "\r\n" + message + " in module WHIRL    at address ";
    if (text.size() != head.size() + 11 || text.compare(0, head.size(), head) != 0) return false;
    const std::string location = text.substr(head.size(), 9);
    for (std::size_t i = 0; i < location.size(); ++i) {
        const char c = location[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i == 4 ? c != ':' : !hex) return false;
    }
    return text.compare(text.size() - 2, 2, "\r\n") == 0;
}

TEST(SdlProcess, InterruptIsIgnoredAndTerminateEndsTheRun) {
    Child child = startInWindow();
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(breakCheckingIsOff(child.pid)) << "whirl never switched break checking off";
    kill(child.pid, SIGINT);
    kill(child.pid, SIGQUIT);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(stillRunning(child)) << "SIGINT or SIGQUIT ended the program";
    kill(child.pid, SIGTERM);
    EXPECT_EQ(waitForExit(child, 10s), 0);
    EXPECT_EQ(contentsOf(child.errorPath), "");
    cleanUp(child);
}

TEST(SdlProcess, HangUpEndsTheRun) {
    Child child = startInWindow();
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(breakCheckingIsOff(child.pid));
    kill(child.pid, SIGHUP);
    EXPECT_EQ(waitForExit(child, 10s), 0);
    cleanUp(child);
}

// No display and no terminal: the one line that says why, the report, and status 1 for the
// launcher; nothing from the libraries, which find no runtime folder and no X server either.
// The same where a Wayland session's compositor is gone: the session's display comes first, and
// its failure is as quiet as the rest.
TEST(SdlProcess, WithoutADisplayTheErrorIsReportedWithStatusOne) {
    const std::string emptyFolder = temporaryPath("session");
    ASSERT_EQ(mkdir(emptyFolder.c_str(), 0700), 0);
    for (const char* waylandDisplay : {static_cast<const char*>(nullptr), "wayland-gone"}) {
        SCOPED_TRACE(waylandDisplay ? "a Wayland session whose compositor is gone" : "no session at all");
        Child child = start({{"SDL_VIDEODRIVER", nullptr},
                             {"DISPLAY", nullptr},
                             {"WAYLAND_DISPLAY", waylandDisplay},
                             {"XDG_RUNTIME_DIR", waylandDisplay ? emptyFolder.c_str() : nullptr}},
                            Streams::nullInputWithoutTerminal);
        ASSERT_GT(child.pid, 0);
        EXPECT_EQ(waitForExit(child, 20s), 1);
        const std::string errors = contentsOf(child.errorPath);
        const std::string output = contentsOf(child.outputPath);
        const std::string cannotOpen = "whirl: cannot open the display: ";
        EXPECT_TRUE(errors.rfind(cannotOpen, 0) == 0 && errors.size() > cannotOpen.size() + 1 &&
                    errors.find('\n') == errors.size() - 1)
            << "not one line of the program's own: " << errors;
        EXPECT_TRUE(isErrorReport(output, "Illegal function call")) << output;
        cleanUp(child);
    }
    rmdir(emptyFolder.c_str());
}

// A desktop launcher gives no terminal and /dev/null as input: nobody can type into it, so the
// program runs in its window as from a terminal, writing nothing into its output, until asked to
// end. From a terminal, /dev/null is redirected input that ends the program at its first poll.
TEST(SdlProcess, NullInputIsTheConsoleOnlyWithoutATerminal) {
    const std::vector<std::pair<const char*, const char*>> invisible{{"SDL_VIDEODRIVER", "dummy"},
                                                                     {"SDL_AUDIODRIVER", "dummy"}};
    Child launched = start(invisible, Streams::nullInputWithoutTerminal);
    ASSERT_GT(launched.pid, 0);
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(stillRunning(launched)) << "ended without a key: " << contentsOf(launched.errorPath);
    kill(launched.pid, SIGTERM);
    EXPECT_EQ(waitForExit(launched, 10s), 0);
    EXPECT_EQ(contentsOf(launched.outputPath), "") << "the start-up lines went into the output";
    cleanUp(launched);

    Child fromTerminal = start(invisible, Streams::nullInputOnATerminal);
    ASSERT_GT(fromTerminal.pid, 0);
    EXPECT_EQ(waitForExit(fromTerminal, 10s), 0) << "did not end at the end of its input";
    cleanUp(fromTerminal);
}

struct Finished {
    int status = -1;
    std::string output, errors;
};

// Runs whirl with the arguments and no display at all, so that a window it tried to open would
// show as a complaint.
Finished runWithArguments(const std::vector<std::string>& arguments) {
    const std::string outputPath = temporaryPath("args-out"), errorPath = temporaryPath("args-err");
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        std::vector<char*> words{const_cast<char*>("whirl")};
        for (const std::string& argument : arguments) words.push_back(const_cast<char*>(argument.c_str()));
        words.push_back(nullptr);
        execv(whirlPath.c_str(), words.data());
        _exit(127);
    }
    Finished finished;
    Child child;
    child.pid = pid;
    finished.status = waitForExit(child, 20s);
    finished.output = contentsOf(outputPath);
    finished.errors = contentsOf(errorPath);
    unlink(outputPath.c_str());
    unlink(errorPath.c_str());
    return finished;
}

TEST(SdlProcess, HelpAndVersionAnswerWithoutAWindow) {
    const Finished help = runWithArguments({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.errors, "");
    EXPECT_EQ(help.output.rfind("Usage: whirl", 0), 0u) << help.output;
    for (const char* part : {"Esc", "Enter", "Space", "Tab", "Alt+Enter", "not a terminal", "whirl(6)"})
        EXPECT_NE(help.output.find(part), std::string::npos) << "the usage does not mention " << part;
    const Finished shortHelp = runWithArguments({"-h"});
    EXPECT_EQ(shortHelp.status, 0);
    EXPECT_EQ(shortHelp.output, help.output);

    const Finished version = runWithArguments({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.errors, "");
    EXPECT_TRUE(std::regex_match(version.output, std::regex("whirl [0-9]+\\.[0-9]+\n"))) << version.output;
}

TEST(SdlProcess, AnyOtherArgumentIsNamedAndEndsWithStatusTwo) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--full-screen"}, {"-"}, {""}, {"--help", "extra"}, {"--version", "-v"}}) {
        const std::string& refused = arguments.back();
        const Finished finished = runWithArguments(arguments);
        EXPECT_EQ(finished.status, 2) << refused;
        EXPECT_EQ(finished.output, "") << refused;
        // An option by its name, any other word in quotes.
        const std::string named = refused.starts_with("-") && refused.size() > 1 ? refused : "'" + refused + "'";
        EXPECT_TRUE(finished.errors.rfind("whirl: ", 0) == 0 && finished.errors.find(named) != std::string::npos &&
                    std::count(finished.errors.begin(), finished.errors.end(), '\n') == 1 &&
                    finished.errors.back() == '\n')
            << "not one line naming " << named << ": " << finished.errors;
    }
}

}  // namespace
