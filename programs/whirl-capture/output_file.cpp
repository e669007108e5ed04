/*
 * Follows the target's links, checks that what stands there can be written, and opens a stream on
 * a new temporary file that a rename later puts over the target. The calls run open, writes
 * through file(), then commit, which closes first, or discard, which removes the temporary file.
 * temporaryPath is the state they share: set while there is a file to rename or remove, empty when
 * the stream writes straight into a device or pipe. The signal handler's table points into that
 * string, so the path is forgotten there before the string changes.
 */
#include "programs/whirl-capture/output_file.h"

#include "programs/whirl-capture/temporary_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace whirl {

namespace {
std::atomic<unsigned> temporaryCounter{0};

std::string reasonOf(int number) { return std::strerror(number); }

// A link is followed, so that the file it names is replaced and the link stays.
std::filesystem::path withLinksFollowed(const std::string& target) {
    std::filesystem::path resolved = target;
    std::error_code failure;
    // symlink_status looks at the link itself, so a link to a missing file is followed too. The 40
    // hops end a ring of links, such as a to b to a.
    for (int hop = 0; hop < 40 && std::filesystem::is_symlink(std::filesystem::symlink_status(resolved, failure));
         ++hop) {
        std::filesystem::path next = std::filesystem::read_symlink(resolved, failure);
        if (failure) break;
        // A relative link counts from its own directory: out/a.gif linking to b.gif gives
        // out/b.gif.
        resolved = next.is_absolute() ? next : resolved.parent_path() / next;
    }
    return resolved;
}

std::filesystem::path placeOf(const std::string& target) {
    std::error_code failure;
    std::filesystem::path place = std::filesystem::absolute(withLinksFollowed(target), failure);
    if (failure) return std::filesystem::path(target).lexically_normal();
    // Works for a file that does not exist yet: the existing leading part is resolved and the rest
    // tidied as text.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(place, failure);
    return failure ? place.lexically_normal() : canonical;
}
}  // namespace

bool sameFile(const std::string& first, const std::string& second) {
    struct stat one {};
    struct stat other {};
    if (::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0)
        return one.st_dev == other.st_dev && one.st_ino == other.st_ino && !S_ISCHR(one.st_mode);
    return placeOf(first) == placeOf(second);
}

bool OutputFile::open(const std::string& target, std::string& error) {
    discard();
    targetPath = withLinksFollowed(target).string();
    struct stat existing {};
    if (::stat(targetPath.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            error = "cannot write '" + target + "': it is a directory";
            return false;
        }
        // A rename needs rights on the directory only, so without this check a write-protected
        // file would be replaced.
        if (::access(targetPath.c_str(), W_OK) != 0) {
            error = "cannot write '" + target + "': " + reasonOf(errno);
            return false;
        }
        // A device or a pipe cannot be replaced by renaming: it is written in place.
        if (!S_ISREG(existing.st_mode)) {
            stream = std::fopen(targetPath.c_str(), "wb");
            if (!stream) {
                error = "cannot write '" + target + "': " + reasonOf(errno);
                return false;
            }
            return true;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath =
            target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter.fetch_add(1));
        // Made and made known to the signal handler in one step, so that a signal leaves it behind
        // neither before nor after.
        SignalsHeldBack held;
        if (!rememberTemporaryFile(temporaryPath)) {
            temporaryPath.clear();
            error = "cannot write '" + target + "': too many outputs";
            return false;
        }
        // 0666 so that the finished file gets the usual permissions through the umask.
        int descriptor = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            // Saved first, since the calls below may change errno.
            const int number = errno;
            forgetTemporaryFile(temporaryPath);
            temporaryPath.clear();
            // The name is taken: the next round tries the next counter value.
            if (number == EEXIST) continue;
            error = "cannot write '" + target + "': " + reasonOf(number);
            return false;
        }
        stream = ::fdopen(descriptor, "wb");
        if (!stream) {
            error = "cannot write '" + target + "': " + reasonOf(errno);
            ::close(descriptor);
            discard();
            return false;
        }
        return true;
    }
    error = "cannot write '" + target + "': no free temporary name beside it";
    return false;
}

bool OutputFile::close(std::string& error) {
    if (!stream) return true;
    bool failed = std::fflush(stream) != 0 || std::ferror(stream) != 0;
    int number = errno;
    // The stream is closed even after a failed flush, and the first reason is the one reported.
    if (std::fclose(stream) != 0 && !failed) {
        failed = true;
        number = errno;
    }
    stream = nullptr;
    if (failed) {
        error = "cannot write '" + targetPath + "': " + reasonOf(number);
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (!close(error)) return false;
    if (temporaryPath.empty()) return true;
    if (std::rename(temporaryPath.c_str(), targetPath.c_str()) != 0) {
        error = "cannot write '" + targetPath + "': " + reasonOf(errno);
        return false;
    }
    // Forgotten only after the rename: a signal in between finds no file under the old name and
    // removes nothing.
    forgetTemporaryFile(temporaryPath);
    temporaryPath.clear();
    return true;
}

void OutputFile::discard() {
    if (stream) {
        std::fclose(stream);
        stream = nullptr;
    }
    // Unlinked before it is forgotten, so a signal between the two still finds the path. After a
    // commit the path is empty and the finished file stays.
    if (!temporaryPath.empty()) {
        ::unlink(temporaryPath.c_str());
        forgetTemporaryFile(temporaryPath);
        temporaryPath.clear();
    }
}

}  // namespace whirl
