#pragma once
// The command line of whirl, read as every program reads its own (programs/common). The program
// itself takes no arguments; two are answered before anything opens, one chooses the display,
// and everything else is refused.
//  - --help (or -h) prints the usage on standard output, --version the version; status 0.
//  - --terminal draws in the terminal instead of a window; --terminal=sixel, =kitty, =iterm2 or
//    =symbols names the picture.
//  - --whole-scale keeps the window's picture at whole scales only; --fullscreen starts the
//    window in full screen.
//  - Any other argument is named in one line on standard error; status 2.
//  - No arguments: the program runs in a window.
#include <optional>
#include <string>

namespace whirl {

// Where and how the program shows its picture.
struct DisplayChoice {
    bool terminal = false;
    std::string picture;  // empty: the best the terminal shows
    bool wholeScales = false;
    bool fullScreen = false;
};

// The exit status when the arguments end the program before it starts; nothing when it runs, on
// the display that `choice` then names.
std::optional<int> answerCommandLine(int argumentCount, const char* const* arguments, DisplayChoice& choice);
std::optional<int> answerCommandLine(int argumentCount, const char* const* arguments);

}  // namespace whirl
