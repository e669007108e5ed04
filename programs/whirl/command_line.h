#pragma once
// The command line of whirl, read as every program reads its own (programs/common). The program
// itself takes no arguments; two are answered before anything opens, and everything else is refused.
//  - --help (or -h) prints the usage on standard output, --version the version; status 0.
//  - Any other argument is named in one line on standard error; status 2.
//  - No arguments: the program runs.
#include <optional>

namespace whirl {

// The exit status when the arguments end the program before it starts; nothing when it runs.
std::optional<int> answerCommandLine(int argumentCount, const char* const* arguments);

}  // namespace whirl
