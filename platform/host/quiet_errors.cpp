#include "platform/host/quiet_errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace whirl {

QuietErrors::QuietErrors() {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    std::fflush(stderr);
    saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    // Without a standard error there is nothing to keep quiet, and nothing to give back.
    if (saved >= 0 && dup2(null, STDERR_FILENO) < 0) {
        close(saved);
        saved = -1;
    }
    close(null);
}

QuietErrors::~QuietErrors() {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

}  // namespace whirl
