#pragma once
// The screensaver as a process: its options, its window or its layer surfaces, the program body
// on each picture. Returns the exit status: 0 once ended (SIGTERM, SIGINT, the window destroyed,
// the overlay's input) and for --help; 1 when no display can be opened, or no compositor with the
// layer shell for --layer; 2 for a bad option or value, or a window or output that does not
// exist, with one line on the error stream.
#include <iosfwd>
#include <string>
#include <vector>

namespace whirl {

// The arguments without the program name; environmentWindow is XSCREENSAVER_WINDOW's value, or
// null. The usage goes to `out`, every complaint to `err`.
int runSaverProgram(const std::vector<std::string>& arguments, const char* environmentWindow, std::ostream& out,
                    std::ostream& err);

// The process form: the real environment, standard output and error. Ended by a signal, the
// process dies of that signal once the window is given back, as a screensaver daemon expects.
int runSaverProgram(int argc, char** argv);

}  // namespace whirl
