/*
 * Carries each output from its name to a finished file. Opening settles where the name leads, then
 * yields a stream that either writes in place or fills a new temporary file beside the target.
 * Once the caller has written to the streams, the commit closes them all, sets hard links to the
 * former files aside and renames. A non-empty temporaryPath ties these stages together: it marks
 * an output that still has a file to rename or remove, and discarding acts on nothing else but the
 * stream. The table read by the signal handler points into that same string, so a path is
 * forgotten there before it is cleared.
 */
#include "programs/whirl-capture/output_file.h"

#include "programs/whirl-capture/output_target.h"
#include "programs/whirl-capture/temporary_files.h"
#include "programs/whirl-capture/temporary_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace whirl {

namespace {

std::string reasonOf(int number) { return std::strerror(number); }

// Gives a comparable path even for a file that does not exist yet: weakly_canonical resolves the
// part that exists and normalises the rest. With no folder "out", both "out/../a.gif" and "a.gif"
// become a.gif in the current folder.
std::filesystem::path placeOf(const std::string& target) {
    std::error_code failure;
    std::filesystem::path place = std::filesystem::absolute(outputTarget(target).path, failure);
    if (failure) return std::filesystem::path(target).lexically_normal();
    std::filesystem::path canonical = std::filesystem::weakly_canonical(place, failure);
    return failure ? place.lexically_normal() : canonical;
}

}  // namespace

bool sameFile(const std::string& first, const std::string& second) {
    struct stat one {};
    struct stat other {};
    // stat follows links, so a link and the file it names compare equal here. If either name
    // cannot be examined, the paths are compared instead.
    if (::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0)
        return one.st_dev == other.st_dev && one.st_ino == other.st_ino && !S_ISCHR(one.st_mode);
    return placeOf(first) == placeOf(second);
}

bool OutputFile::open(const std::string& target, std::string& error) {
    // An object opened a second time first drops its earlier stream and temporary file.
    discard();
    auto refuse = [&](int number) {
        error = "cannot write '" + target + "': " + reasonOf(number);
        return false;
    };
    const OutputTarget place = outputTarget(target);
    if (place.failure != 0) return refuse(place.failure);
    targetPath = place.path;
    if (place.descriptor >= 0) return openDescriptor(place.descriptor, target, error);
    struct stat existing {};
    if (::stat(targetPath.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            error = "cannot write '" + target + "': it is a directory";
            return false;
        }
        // Renaming needs write permission on the folder only, so without this check a read-only
        // file would be replaced.
        if (::access(targetPath.c_str(), W_OK) != 0) return refuse(errno);
        // A device or a pipe cannot be replaced by renaming: it is written in place.
        if (!S_ISREG(existing.st_mode)) {
            stream = std::fopen(targetPath.c_str(), "wb");
            return stream ? true : refuse(errno);
        }
    }
    // Refused now rather than at the rename, after the whole run.
    const std::filesystem::path path = targetPath;
    // The temporary name is cut to fit, so creating it would not reveal that the target's own name
    // is too long.
    if (path.filename().string().size() > longestNameIn(path.parent_path().string())) return refuse(ENAMETOOLONG);
    removeAbandonedTemporaryFiles(targetPath);
    // Each attempt takes a new counter value. A name can be taken when an earlier process had this
    // one's number, since the removal above skips files bearing the current number.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = temporaryPathBeside(targetPath);
        // Made and made known to the signal handler in one step, so that a signal leaves it behind
        // neither before nor after.
        SignalsHeldBack held;
        // The table keeps a pointer to this string's characters, not a copy, so temporaryPath must
        // not change until it is forgotten.
        if (!rememberTemporaryFile(temporaryPath)) {
            temporaryPath.clear();
            error = "cannot write '" + target + "': too many outputs";
            return false;
        }
        // 0666 so that the finished file gets the usual permissions through the umask.
        int descriptor = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            // Saved first, because the calls that follow may change errno.
            const int number = errno;
            forgetTemporaryFile(temporaryPath);
            temporaryPath.clear();
            if (number == EEXIST) continue;
            return refuse(number);
        }
        stream = ::fdopen(descriptor, "wb");
        if (!stream) {
            const int number = errno;
            ::close(descriptor);
            // The stream is null here, so this only unlinks and forgets the file.
            discard();
            return refuse(number);
        }
        return true;
    }
    error = "cannot write '" + target + "': no free temporary name beside it";
    return false;
}

// Written through a copy of the descriptor, at its offset and without truncating: whoever opened
// it chose how (a shell's > has emptied the file already, >> appends).
bool OutputFile::openDescriptor(int descriptor, const std::string& target, std::string& error) {
    const int flags = ::fcntl(descriptor, F_GETFL);
    // A descriptor that is not open keeps fcntl's error; one open for reading only is refused with
    // EBADF now rather than at the first write.
    const int number = flags < 0 ? errno : (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
    const int copy = number == 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1;
    // Closing the stream closes the copy and leaves the process's own descriptor open.
    // temporaryPath stays empty, so a commit has nothing to rename.
    if (copy >= 0) stream = ::fdopen(copy, "wb");
    if (stream) return true;
    error = "cannot write '" + target + "': " + reasonOf(number != 0 ? number : errno);
    if (copy >= 0) ::close(copy);
    return false;
}

bool OutputFile::close(std::string& error) {
    if (!stream) return true;
    // ferror can report an earlier failed write without setting errno; the zero then shows that no
    // reason is known, and EIO is given.
    errno = 0;
    bool failed = std::fflush(stream) != 0 || std::ferror(stream) != 0;
    int number = errno;
    // fclose runs even after a failed flush, but its error counts only if nothing failed before
    // it.
    if (std::fclose(stream) != 0 && !failed) {
        failed = true;
        number = errno;
    }
    stream = nullptr;
    if (failed) {
        error = "cannot write '" + targetPath + "': " + reasonOf(number != 0 ? number : EIO);
        return false;
    }
    return true;
}

void OutputFile::discard() {
    if (stream) {
        std::fclose(stream);
        stream = nullptr;
    }
    // After a commit the path is empty, so the destructor leaves the finished file alone.
    if (!temporaryPath.empty()) {
        ::unlink(temporaryPath.c_str());
        forgetTemporaryFile(temporaryPath);
        temporaryPath.clear();
    }
}

bool commitTogether(std::span<OutputFile* const> outputs, std::size_t& failed, std::string& error) {
    // Buffered data may fail to reach a full disk only at closing, so every output is closed
    // before the first target is touched.
    for (std::size_t index = 0; index < outputs.size(); ++index)
        if (!outputs[index]->close(error)) {
            failed = index;
            return false;
        }
    struct Step {
        // The position in the caller's list, kept because the partition below reorders the steps.
        std::size_t index;
        OutputFile* output;
        std::string formerCopy;  // a hard link to the file the output replaces, or ""
        bool hadFormer = true;
    };
    std::vector<Step> steps;
    for (std::size_t index = 0; index < outputs.size(); ++index) {
        OutputFile& output = *outputs[index];
        if (output.temporaryPath.empty()) continue;
        // The copy bears a temporary name of the target, so a later run can recognise and remove
        // one left by a killed process.
        Step step{index, &output, temporaryPathBeside(output.targetPath)};
        if (::link(output.targetPath.c_str(), step.formerCopy.c_str()) != 0) {
            // Only ENOENT means there was no former file. Another error, such as a file system
            // without hard links, means one may exist that cannot be restored.
            step.hadFormer = errno != ENOENT;
            step.formerCopy.clear();
        }
        steps.push_back(std::move(step));
    }
    // A replaced file that cannot be put back is replaced only once every other rename is done.
    std::stable_partition(steps.begin(), steps.end(),
                          [](const Step& step) { return !step.hadFormer || !step.formerCopy.empty(); });
    auto removeCopies = [&](std::size_t from) {
        for (std::size_t at = from; at < steps.size(); ++at)
            if (!steps[at].formerCopy.empty()) ::unlink(steps[at].formerCopy.c_str());
    };
    for (std::size_t done = 0; done < steps.size(); ++done) {
        OutputFile& output = *steps[done].output;
        if (std::rename(output.temporaryPath.c_str(), output.targetPath.c_str()) != 0) {
            error = "cannot write '" + output.targetPath + "': " + reasonOf(errno);
            failed = steps[done].index;
            // Undone from the latest backwards: if the third rename fails, done is 2 and back
            // takes 1, then 0.
            for (std::size_t back = done; back-- > 0;) {
                const Step& step = steps[back];
                if (!step.formerCopy.empty())
                    std::rename(step.formerCopy.c_str(), step.output->targetPath.c_str());
                else if (!step.hadFormer)
                    ::unlink(step.output->targetPath.c_str());
            }
            // The copies before this step were used up by renaming them back. The rest still share
            // an inode with their untouched targets, where a rename would do nothing, so they are
            // unlinked.
            removeCopies(done);
            return false;
        }
        forgetTemporaryFile(output.temporaryPath);
        output.temporaryPath.clear();
    }
    removeCopies(0);
    return true;
}

}  // namespace whirl
