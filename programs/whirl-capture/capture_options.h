#pragma once
// The command line of the headless runner, read as every program reads its own (programs/common):
// every option takes its value as the next argument or after '=' (--png=out.png); each may be
// given once. At least one output must be asked for.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programs/common/option_reader.h"
#include "services/platform.h"

namespace whirl {

struct CaptureOptions {
    std::optional<TimeOfDay> clock;       // nothing: the real local time
    std::optional<std::string> keysPath;  // "-" reads standard input
    std::optional<std::string> pngPath;
    std::optional<std::string> gifPath;
    long gifEvery = 1;
    int gifDelay = 4;                      // hundredths of a second
    std::optional<std::string> statePath;  // "-" writes standard output
    CommandLineRequest request = CommandLineRequest::run;
    // Said on the error stream before the run: the options are taken, but may not do what is meant.
    std::vector<std::string> warnings;
};

// Fills the options from the arguments (without the program name). On failure returns false with
// a one-line reason that names the option.
bool parseCaptureOptions(const std::vector<std::string>& arguments, CaptureOptions& options, std::string& error);

// HH:MM:SS.CC, two digits each, within a day.
std::optional<TimeOfDay> parseClock(std::string_view text);

// The text of --help: the options and the key-script format.
std::string_view captureUsage();

}  // namespace whirl
