#pragma once
// For a child process about to run a desktop tool as another user (the compositor refuses root).
#include <sys/types.h>

namespace whirl::e2e {

// Drops to the user and group, or ends the child with status 126. Where /dev/shm is not open to
// every user (a root made by binding /dev alone, without the tmpfs mounted on it), the child first
// gets a private one: the compositor and its clients allocate their pictures' memory there.
void becomeUser(uid_t user, gid_t group);

}  // namespace whirl::e2e
