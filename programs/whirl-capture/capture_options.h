#pragma once
// The command line of the headless runner, read as every program reads its own (programs/common):
// every option takes its value as the next argument or after '=' (--png=out.png); each may be
// given once. At least one output must be asked for.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "programs/common/option_reader.h"
#include "programs/whirl-capture/video_format.h"
#include "services/platform.h"

namespace whirl {

struct CaptureOptions {
    std::optional<TimeOfDay> clock;       // nothing: the real local time
    std::optional<std::string> keysPath;  // "-" reads standard input
    std::optional<std::string> pngPath;
    std::optional<std::string> gifPath;
    long gifEvery = 1;
    std::optional<int> gifDelay;           // hundredths of a second; nothing: the run's own pace
    std::optional<std::string> statePath;  // "-" writes standard output
    std::optional<std::string> webpPath;
    std::optional<std::string> videoPath;  // its extension names the format
    VideoQuality videoQuality = VideoQuality::normal;
    std::optional<int> scale;  // nothing: 1 for the PNG, 2 for the animations
    // The run's length in segments (10,000 a second); nothing: until the script ends.
    std::optional<std::int64_t> segmentLimit;
    CommandLineRequest request = CommandLineRequest::run;
    // Said on the error stream before the run: the options are taken, but may not do what is meant.
    std::vector<std::string> warnings;
};

// Fills the options from the arguments (without the program name). On failure returns false with
// a one-line reason that names the option.
bool parseCaptureOptions(const std::vector<std::string>& arguments, CaptureOptions& options, std::string& error);

// The factor of the PNG, and of the GIF, the WebP and the video.
int pngScale(const CaptureOptions& options);
int animationScale(const CaptureOptions& options);

// Seconds with at most two decimals, from 0.01 to a day, as segments at 10,000 a second.
std::optional<std::int64_t> parseSeconds(std::string_view text);
// The pictures of 1/60 s that a run of so many segments records.
std::uint64_t picturesOfLength(std::int64_t segments);

// HH:MM:SS.CC, two digits each, within a day.
std::optional<TimeOfDay> parseClock(std::string_view text);

// The text of --help: the options and the key-script format.
std::string_view captureUsage();

}  // namespace whirl
