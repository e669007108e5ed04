#include "programs/whirl-capture/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace whirl {

namespace {

// As many links as the system itself follows in one name.
constexpr int mostLinks = 40;

// Whether the folder, its links followed, lists this process's descriptors (/proc/PID/fd, or a
// thread's /proc/PID/task/TID/fd).
bool listsOwnDescriptors(const std::filesystem::path& folder) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.empty() ? "." : folder.c_str(), nullptr),
                                                           &std::free);
    if (!real) return false;
    const std::filesystem::path place = real.get();
    const std::filesystem::path own = "/proc/" + std::to_string(::getpid());
    if (place == own / "fd") return true;
    return place.filename() == "fd" && place.parent_path().parent_path() == own / "task";
}

// The descriptor a name in such a folder stands for, or -1.
int descriptorNamed(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return -1;
    return listsOwnDescriptors(path.parent_path()) ? std::stoi(name) : -1;
}

}  // namespace

OutputTarget outputTarget(const std::string& name) {
    OutputTarget target;
    std::filesystem::path at = name;
    for (int hop = 0;; ++hop) {
        // Checked before the link is read: what such a link reads ("pipe:[N]", a file's name as it
        // was opened) is no name to write to.
        if ((target.descriptor = descriptorNamed(at)) >= 0) break;
        struct stat status {};
        if (::lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        if (hop == mostLinks) {
            target.failure = ELOOP;
            break;
        }
        std::error_code failure;
        const std::filesystem::path next = std::filesystem::read_symlink(at, failure);
        if (failure) {
            target.failure = failure.value();
            break;
        }
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    target.path = at.string();
    return target;
}

}  // namespace whirl
