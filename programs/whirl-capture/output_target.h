#pragma once
// Where an output named on the command line goes. A link is followed to the file it names, so
// that that file is replaced and the link stays. A name of one of the process's own descriptors
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is that descriptor, whatever it is open on: the
// file the shell opened for it is written through it, where it stands.
#include <string>

namespace whirl {

struct OutputTarget {
    std::string path;     // the name at the end of the links
    int descriptor = -1;  // the process's own descriptor that the name reaches, or -1
    int failure = 0;      // the errno when the links cannot be followed to their end
};

OutputTarget outputTarget(const std::string& name);

}  // namespace whirl
