#pragma once
// The screensaver as a daemon starts it: its arguments, the display, XSCREENSAVER_WINDOW set or
// not, standard input the null device and standard error kept for the test to read.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace whirl::e2e {

class SaverRun {
public:
    SaverRun() = default;
    ~SaverRun();  // a run still going is killed
    SaverRun(const SaverRun&) = delete;
    SaverRun& operator=(const SaverRun&) = delete;

    bool start(const std::string& displayName, const std::vector<std::string>& arguments,
               const std::optional<std::string>& saverWindow, std::string& reason);

    pid_t pid() const { return child; }
    bool running();
    // The exit status once the program has ended within the limit; as a shell gives it, 128 plus
    // the signal's number when a signal ended it.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    bool signal(int number) const;
    std::string errors() const;  // what it wrote on standard error

private:
    pid_t child = -1;
    std::string errorPath;
    std::optional<int> exitStatus;
};

}  // namespace whirl::e2e
