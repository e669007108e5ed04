#pragma once
// The real program, started as from a shell on a terminal of its own (so that it takes its keys
// from the window, not from its standard streams), showing its window on the given display.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace whirl::e2e {

class ProgramRun {
public:
    ProgramRun() = default;
    ~ProgramRun();  // a run still going is killed
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool start(const std::string& displayName, std::string& reason);

    pid_t pid() const { return child; }
    bool running();
    // The exit status once the program has ended by itself within the limit (-1 when a signal
    // ended it); nothing while it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    // The lines the program itself wrote on standard error (those starting "whirl:").
    std::string ownComplaints() const;

private:
    void drainTerminal() const;

    pid_t child = -1;
    int terminal = -1;  // the controlling side of the program's terminal
    std::string errorPath;
    std::optional<int> exitStatus;
};

}  // namespace whirl::e2e
