#pragma once
// The temporary files that the outputs are written into until the run completes, removed when a
// signal (SIGTERM, SIGINT, SIGHUP, SIGPIPE) ends the run first: the process then ends by that
// signal as it would have without them, and every file that existed before stays as it was.
//  - Every output that writes through a temporary file registers its path while the file exists.
//  - The handler only unlinks the paths of a fixed table and re-raises the signal: nothing there
//    allocates or takes a lock.
#include <signal.h>

#include <string>

namespace whirl {

// Keeps the path (which must stay unchanged until forgotten) in the table; false when the table
// is full.
bool rememberTemporaryFile(const std::string& path);
void forgetTemporaryFile(const std::string& path);

// Installs the handler for the process. The tests that run the program in process leave it out.
void removeTemporaryFilesOnSignals();

// While one lives, the signals wait, so that renaming the finished files is not cut short halfway.
class SignalsHeldBack {
public:
    SignalsHeldBack();
    ~SignalsHeldBack();
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

private:
    bool held = false;
    sigset_t former{};
};

}  // namespace whirl
