#pragma once
// The command line of whirl, read as every program reads its own (programs/common). The program
// itself takes no arguments; two are answered before anything opens, one chooses the display,
// and everything else is refused.
//  - --help (or -h) prints the usage on standard output, --version the version; status 0.
//  - --terminal draws in the terminal instead of a window; --terminal=sixel, =kitty, =iterm2 or
//    =symbols names the picture.
//  - Any other argument is named in one line on standard error; status 2.
//  - No arguments: the program runs in a window.
#include <optional>
#include <string>

namespace whirl {

// The exit status when the arguments end the program before it starts; nothing when it runs.
struct DisplayChoice {
    bool terminal = false;
    std::string picture;  // empty: the best the terminal shows
};

// The exit status when the arguments end the program before it starts; nothing when it runs, on
// the display that `choice` then names.
std::optional<int> answerCommandLine(int argumentCount, const char* const* arguments, DisplayChoice& choice);
std::optional<int> answerCommandLine(int argumentCount, const char* const* arguments);

}  // namespace whirl
