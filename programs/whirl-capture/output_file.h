#pragma once
// An output written to a temporary file beside its target and renamed over it only when the whole
// run has succeeded, so a failed run leaves nothing behind. A link is followed, and the temporary
// file goes beside the file it names. A target that is not a regular file (a device, a pipe), and
// one of the process's own descriptors (/dev/stdout), is written in place instead. While the
// temporary file exists it is known to the signal handler that removes it (temporary_files.h).
#include <cstdio>
#include <span>
#include <string>

namespace whirl {

// Whether two paths name one file, so that one output would replace or garble the other: the
// same device and inode where both exist, otherwise the same place once links are followed as an
// output follows them. A character device (the null device) takes any number of outputs.
bool sameFile(const std::string& first, const std::string& second);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Creates the temporary file; false with the reason when the target cannot be written.
    bool open(const std::string& target, std::string& error);
    std::FILE* file() const { return stream; }
    bool isOpen() const { return stream != nullptr; }
    // Closes the temporary file, reporting any write that failed; the file is kept for commit.
    bool close(std::string& error);
    // Closes and removes the temporary file, if any.
    void discard();

private:
    friend bool commitTogether(std::span<OutputFile* const>, std::size_t&, std::string&);
    bool openDescriptor(int descriptor, const std::string& target, std::string& error);

    std::string targetPath;
    std::string temporaryPath;
    std::FILE* stream = nullptr;
};

// Closes the outputs and renames their temporary files over their targets, all or none: when one
// cannot be closed or renamed, the targets already replaced get their former files back (kept
// aside under a hard link until then) or, where there was none, are removed. A target whose
// former file cannot be kept aside is renamed last. False with the reason, `failed` then the
// index of the output at fault.
bool commitTogether(std::span<OutputFile* const> outputs, std::size_t& failed, std::string& error);

}  // namespace whirl
