#pragma once
// An input stream straight from a file descriptor, which keeps the reason of a read that failed:
// a closed standard input (EBADF) or a directory (EISDIR) is then an error, not an empty script.
#include <istream>
#include <streambuf>
#include <string>

namespace whirl {

class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int source) : descriptor(source) {}
    // The errno of the read that failed, or 0.
    int failure() const { return failedWith; }

protected:
    int_type underflow() override;

private:
    int descriptor;
    int failedWith = 0;
    char buffer[64 * 1024];
};

class DescriptorInput : public std::istream {
public:
    explicit DescriptorInput(int descriptor) : std::istream(nullptr), buffer(descriptor) { rdbuf(&buffer); }
    int failure() const { return buffer.failure(); }

private:
    DescriptorBuffer buffer;
};

}  // namespace whirl
