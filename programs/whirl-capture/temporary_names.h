#pragma once
// The names of the temporary files beside an output: the output's own name, cut short where the
// whole would be longer than a name may be in that folder, then ".tmp-PID-N" (N counting within the
// process). A process killed by SIGKILL leaves its files behind; the next run that writes that
// output removes them, once their process no longer exists.
#include <cstddef>
#include <string>

namespace whirl {

// The longest name a file may have in the folder ("" is the current one).
std::size_t longestNameIn(const std::string& folder);

// A new temporary path beside `target`, in the same folder.
std::string temporaryPathBeside(const std::string& target);

// Removes the regular files beside `target` that bear a temporary name of it made by a process
// that no longer exists. Files of live processes, of this one, or of any other naming stay.
void removeAbandonedTemporaryFiles(const std::string& target);

}  // namespace whirl
