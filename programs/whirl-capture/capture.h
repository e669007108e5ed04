#pragma once
// The headless runner in process: the program as the window runs it (the same start-up, engine
// and services) on a display in memory, both standard streams the console, unpaced, with its keys
// from a key script; at the capture moment it writes the PNG, the GIF and the state JSON.
// Returns the exit status: 0 however the program ended, 2 for bad input or an unwritable output
// (one line on the error stream, nothing written).
#include <iosfwd>
#include <string>
#include <vector>

namespace whirl {

// Whether `err` shows the progress line of the run (when it is a terminal).
enum class Progress { none, onErrorStream };

// The arguments without the program name; the script may come from `in` ("--keys -"), the usage
// and "--state -" go to `out`, every complaint (and the progress line) to `err`.
int runCapture(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err,
               Progress progress = Progress::none);

// The process form: standard input, output and error, with the progress line when standard error
// is a terminal.
int runCapture(int argc, char** argv);

}  // namespace whirl
