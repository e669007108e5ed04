#pragma once
// The real program, showing its window on the given display, started as from a shell on a
// terminal of its own (so that it takes its keys from the window, not from its standard
// streams), as a desktop launcher starts it (no terminal at all, standard input the null
// device, standard output a log), or with standard input a pipe that stays open and never sends
// a byte (standard output the log).
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace whirl::e2e {

class ProgramRun {
public:
    ProgramRun() = default;
    ~ProgramRun();  // a run still going is killed
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    enum class StartedFrom { terminal, desktopLauncher, idlePipe };
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // An empty display name leaves DISPLAY unset.
    bool start(const std::string& displayName, std::string& reason, StartedFrom from = StartedFrom::terminal,
               const Environment& environment = {}, const std::vector<std::string>& arguments = {});
    // Before start: the program file to run instead of the build's, as this user (for a
    // compositor that refuses to run as root and a session that only its user can reach).
    void runAs(const std::string& programFile, uid_t user, gid_t group);

    pid_t pid() const { return child; }
    bool running();
    // The exit status once the program has ended by itself within the limit (-1 when a signal
    // ended it); nothing while it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    // The lines the program itself wrote on standard error (those starting "whirl:").
    std::string ownComplaints() const;
    // All that it wrote on standard error.
    std::string errors() const;
    // What it wrote on standard output when started from a desktop launcher.
    std::string log() const;

private:
    void drainTerminal() const;

    pid_t child = -1;
    std::string program = std::string(WHIRL_BINARY_DIR) + "/whirl";
    std::optional<std::pair<uid_t, gid_t>> account;
    int terminal = -1;    // the controlling side of the program's terminal
    int idleWriter = -1;  // the open, silent end of the idle pipe
    std::string errorPath, logPath;
    std::optional<int> exitStatus;
};

}  // namespace whirl::e2e
