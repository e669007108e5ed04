#include "user_switch.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace whirl::e2e {

namespace {

bool sharedMemoryOpenToAll() {
    struct stat folder {};
    return stat("/dev/shm", &folder) == 0 && (folder.st_mode & S_IWOTH) != 0;
}

// A tmpfs on /dev/shm seen by this process and its children only. The mounts are made private
// first, so the new one cannot spread back to the machine's own /dev.
void mountPrivateSharedMemory() {
    if (unshare(CLONE_NEWNS) != 0) return;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 &&
        mount(nullptr, "/dev", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return;
    mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");
}

}  // namespace

void becomeUser(uid_t user, gid_t group) {
    if (geteuid() == 0 && user != 0 && !sharedMemoryOpenToAll()) mountPrivateSharedMemory();
    if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0) _exit(126);
}

}  // namespace whirl::e2e
