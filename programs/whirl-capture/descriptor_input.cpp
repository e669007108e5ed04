/*
 * Refills the stream's buffer with direct read calls, retrying interrupted ones and turning both
 * the end of input and a failure into end of file.
 */
#include "programs/whirl-capture/descriptor_input.h"

#include <unistd.h>

#include <cerrno>

namespace whirl {

DescriptorBuffer::int_type DescriptorBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // A failed read is not tried again, so its errno stays.
    if (failedWith != 0) return traits_type::eof();
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got > 0) {
            setg(buffer, buffer, buffer + got);
            return traits_type::to_int_type(*gptr());
        }
        if (got == 0) return traits_type::eof();
        if (errno == EINTR) continue;
        failedWith = errno;
        return traits_type::eof();
    }
}

}  // namespace whirl
