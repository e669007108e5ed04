/*
 * Turns the command line into the settings that runCapture acts on, or into a refusal for its
 * error line. parseCaptureOptions resets the settings and hands readOptions a callback, which
 * checks and stores one value at a time. Once they are all read, the outputs are checked together,
 * since a missing output or an encoder absent from the build can't be judged from one option.
 * Times of day and lengths are parsed by hand, lengths ending up in the segments by which
 * CaptureDisplay measures a run. The scale and picture-count helpers answer from settings already
 * parsed.
 */
#include "programs/whirl-capture/capture_options.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "platform/host/segment_pacing.h"
#include "programs/common/enlarged_picture.h"

namespace whirl {

namespace {

constexpr long secondsInADay = 86400;

#ifdef __EMSCRIPTEN__
// Read only by the refusals in checkOutputs that are compiled in when an encoder is absent; with
// both encoders built in nothing uses it, hence maybe_unused.
[[maybe_unused]] constexpr std::string_view thisBuild = "the WebAssembly whirl-capture";
#else
[[maybe_unused]] constexpr std::string_view thisBuild = "this whirl-capture";
#endif

// Reads text[at] and text[at + 1] without a bounds check, so the caller must have checked the
// length first. The bounds are inclusive: with highest 59, "59" gives 59 and "60" gives nothing.
std::optional<int> twoDigits(std::string_view text, std::size_t at, int highest) {
    char tens = text[at], units = text[at + 1];
    if (tens < '0' || tens > '9' || units < '0' || units > '9') return std::nullopt;
    int value = (tens - '0') * 10 + (units - '0');
    if (value > highest) return std::nullopt;
    return value;
}

}  // namespace

std::optional<TimeOfDay> parseClock(std::string_view text) {
    // The exact length of 11 makes every index below valid, and the separators at 2, 5 and 8 leave
    // the digit pairs at 0, 3, 6 and 9. So "12:00:00.50" gives 12, 0, 0 and 50, while "9:00:00.50"
    // is refused for its missing digit.
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return std::nullopt;
    auto hours = twoDigits(text, 0, 23);
    auto minutes = twoDigits(text, 3, 59);
    auto seconds = twoDigits(text, 6, 59);
    auto hundredths = twoDigits(text, 9, 99);
    if (!hours || !minutes || !seconds || !hundredths) return std::nullopt;
    return TimeOfDay{*hours, *minutes, *seconds, *hundredths};
}

// Works in whole hundredths, so no floating-point rounding enters: "1.5" becomes 150 hundredths
// and then 15,000 segments at 10,000 a second.
std::optional<std::int64_t> parseSeconds(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    // Without a point the fraction must be set to empty explicitly: npos + 1 wraps to 0, and
    // substr would return the whole text as the fraction.
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // A point needs one or two digits after it, so "3." and "3.125" are both refused rather than
    // completed or rounded.
    if (point != std::string_view::npos && (fraction.empty() || fraction.size() > 2)) return std::nullopt;
    // The arithmetic below subtracts '0' from these characters unchecked, so anything but a digit
    // has to be turned away here, including a second point as in "1.2.".
    for (char digit : fraction)
        if (digit < '0' || digit > '9') return std::nullopt;
    auto seconds = parseWhole(whole, 0, secondsInADay);
    if (!seconds) return std::nullopt;
    std::int64_t hundredths = *seconds * 100;
    // A single digit counts tenths: ".5" adds 50, the same as ".50", while ".05" adds 5.
    if (!fraction.empty()) hundredths += (fraction[0] - '0') * 10 + (fraction.size() == 2 ? fraction[1] - '0' : 0);
    // The whole part alone may be 0 or 86400, so both ends are checked again on the sum: "0.00" is
    // refused as an empty run, and "86400.01" as longer than a day.
    if (hundredths == 0 || hundredths > secondsInADay * 100) return std::nullopt;
    return hundredths * (segmentsPerSecond / 100);
}

// Division rounded up: 300,000 segments (30 s) give 1,800 pictures, and 100 segments (0.01 s)
// still give 1. The longest run, 864,000,000 segments, times 60 no longer fits in 32 bits, so the
// product must stay 64-bit. The progress line takes this as its total.
std::uint64_t picturesOfLength(std::int64_t segments) {
    // Picture k is taken while 60 x the segments paced reach 10,000 x k before the limit's pass.
    return static_cast<std::uint64_t>((segments * picturesPerSecond + segmentsPerSecond - 1) / segmentsPerSecond);
}

// The PNG is the screen's picture exactly, pixel for pixel.
int pngScale(const CaptureOptions& options) { return options.scale.value_or(1); }
// The animations are made to be shared, where one-pixel lines at 640 x 480 look thin; and video
// encoders share colour between the pixels of each 2 x 2 block: at 2 every block is one pixel.
int animationScale(const CaptureOptions& options) { return options.scale.value_or(2); }

namespace {

// Adding a name here is not enough: setCaptureOption passes a name it has no branch for to
// setFile, which returns "" for one it doesn't know either, so the value would be accepted and
// dropped.
constexpr KnownOption knownOptions[] = {
    {"--clock", OptionValue::required},     {"--keys", OptionValue::required},
    {"--png", OptionValue::required},       {"--gif", OptionValue::required},
    {"--gif-every", OptionValue::required}, {"--gif-delay", OptionValue::required},
    {"--state", OptionValue::required},     {"--webp", OptionValue::required},
    {"--video", OptionValue::required},     {"--video-quality", OptionValue::required},
    {"--scale", OptionValue::required},     {"--seconds", OptionValue::required},
};

// An output's file or the script's; "" when the value is taken, or what was expected.
std::string setFile(std::string_view name, const std::string& value, CaptureOptions& options) {
    // Refused for every file option, so a path that is set is never empty. A "-" passes here and
    // is left to checkOutputs, which knows which options may take it.
    if (value.empty()) return "a file name";
    if (name == "--video" && !videoFormatOf(value)) return "a file name ending in .mp4, .webm or .mkv";
    if (name == "--keys") options.keysPath = value;
    if (name == "--png") options.pngPath = value;
    if (name == "--gif") options.gifPath = value;
    if (name == "--state") options.statePath = value;
    if (name == "--webp") options.webpPath = value;
    if (name == "--video") options.videoPath = value;
    return "";
}

// One option's value into the options; "" when it is taken, or what was expected.
std::string setCaptureOption(std::string_view name, const std::string& value, CaptureOptions& options) {
    if (name == "--clock") {
        options.clock = parseClock(value);
        if (!options.clock) return "a time of day HH:MM:SS.CC (00:00:00.00 to 23:59:59.99)";
    } else if (name == "--gif-every") {
        // The lower bound of 1 matters beyond the message: Animations computes framesCompleted %
        // gifEvery, and 0 would divide by zero.
        auto every = parseWhole(value, 1, std::numeric_limits<int>::max());
        if (!every) return "a whole number 1 or more";
        options.gifEvery = *every;
    } else if (name == "--gif-delay") {
        // 65535 is the largest delay that the 16-bit field of a GIF image can hold. Values 0 and 1
        // are accepted, with a warning added by parseCaptureOptions.
        auto delay = parseWhole(value, 0, 65535);
        if (!delay) return "hundredths of a second, 0 to 65535";
        options.gifDelay = static_cast<int>(*delay);
    } else if (name == "--scale") {
        // The message spells the range out, as does the usage text, so both must change with the
        // two constants. An option not given stays unset, which lets pngScale fall back to 1 and
        // animationScale to 2.
        auto scale = parseWhole(value, smallestScale, largestScale);
        if (!scale) return "a whole number from 1 to 8";
        options.scale = static_cast<int>(*scale);
    } else if (name == "--seconds") {
        // Having a value here changes how the run ends: CaptureDisplay then stops at this many
        // segments, and an exhausted script no longer ends it at a frame end.
        options.segmentLimit = parseSeconds(value);
        if (!options.segmentLimit) return "seconds from 0.01 to 86400, at most two decimals";
    } else if (name == "--video-quality") {
        if (value == "small")
            options.videoQuality = VideoQuality::small;
        else if (value == "normal")
            options.videoQuality = VideoQuality::normal;
        else if (value == "high")
            options.videoQuality = VideoQuality::high;
        else
            return "small, normal or high";
    } else {
        return setFile(name, value, options);
    }
    return "";
}

// What the options ask of the outputs as a whole, and of this build.
bool checkOutputs(const CaptureOptions& options, std::string& error) {
    // Parallel to fileOptions, index by index; the loop below also relies on --state being at
    // index 2, the one output allowed to be "-". Inserting an output means updating both arrays,
    // fileCount and that index.
    const std::optional<std::string>* files[] = {&options.pngPath, &options.gifPath, &options.statePath,
                                                 &options.webpPath, &options.videoPath};
    const char* fileOptions[] = {"--png", "--gif", "--state", "--webp", "--video"};
    constexpr int fileCount = 5;
    for (int file = 0; file < fileCount; ++file)
        if (file != 2 && *files[file] && **files[file] == "-") {
            error = std::string(fileOptions[file]) + ": '-' is only for --keys and --state";
            return false;
        }
    // The key script is an input and so is not among the files: --keys alone is still refused.
    if (std::none_of(std::begin(files), std::end(files), [](auto* file) { return file->has_value(); })) {
        error = "nothing to write: give --png, --gif, --webp, --video or --state (see --help)";
        return false;
    }
#if !WHIRL_CAPTURE_VIDEO
    // The option stays in knownOptions in a build without the encoder, so the user learns why it
    // can't be used. An undefined macro counts as 0 in #if and selects this refusal too.
    if (options.videoPath) {
        error = "--video: " + std::string(thisBuild) + " makes no video (it is built without the FFmpeg libraries)";
        return false;
    }
#endif
#if !WHIRL_CAPTURE_WEBP
    if (options.webpPath) {
        error = "--webp: " + std::string(thisBuild) + " makes no WebP (it is built without libwebp)";
        return false;
    }
#endif
    return true;
}

}  // namespace

bool parseCaptureOptions(const std::vector<std::string>& arguments, CaptureOptions& options, std::string& error) {
    options = CaptureOptions{};
    auto setOption = [&](std::string_view name, const std::string& value) {
        return setCaptureOption(name, value, options);
    };
    if (!readOptions(arguments, knownOptions, {}, setOption, options.request, error)) return false;
    // A request other than a run is answered without outputs, so this must come before
    // checkOutputs, which would refuse it for having nothing to write.
    if (options.request != CommandLineRequest::run) return true;
    if (!checkOutputs(options, error)) return false;
    // Warnings are collected, not printed: runCapture shows them once the script is read and the
    // outputs are open, so a refusal remains a single line.
    if (options.gifDelay && *options.gifDelay < 2)
        options.warnings.push_back("--gif-delay " + std::to_string(*options.gifDelay) +
                                   ": most browsers show images shorter than 2 hundredths for 10 hundredths instead");
    return true;
}

std::string_view captureUsage() {
    // Everything up to the closing parenthesis and quote is printed as it stands, so no comment
    // can go inside, and the text must not contain that pair itself. The ranges and defaults are
    // written out by hand and must follow the checks above. The view refers to a literal, so it
    // stays valid for the whole program.
    return R"(Usage: whirl-capture [OPTION]... OUTPUT...
Runs whirl headless, on a display in memory and unpaced, with its keys from a key script,
and writes what the screen shows at the end: when the script has run out, or when the
program ends first. Each OUTPUT is --png, --gif, --webp, --video or --state with its file;
at least one must be given.

Examples:
  A picture of a random pattern, 300 frames after it was made:
    printf 'key Enter\nframes 300\n' |
        whirl-capture --clock 12:00:00.50 --keys - --png whirl.png
  The same as an animated GIF, one image every fourth frame:
    printf 'key Enter\nframes 400\n' |
        whirl-capture --clock 12:00:00.50 --keys - --gif whirl.gif --gif-every 4
  Thirty seconds of it as a video, at the program's own pace:
    printf 'key Enter\n' |
        whirl-capture --clock 12:00:00.50 --keys - --seconds 30 --video whirl.mp4
  The detail set to 300 at the prompt, then the tip trace of a new pattern:
    printf 'key Space\ntext 300\nkey Enter\nkey Enter\nkey Tab\nkey Tab\nframes 3000\n' |
        whirl-capture --clock 12:00:00.50 --keys - --png trace.png

Options (each at most once; the value may also follow '='):
  --clock HH:MM:SS.CC  the local time of day that start-up reads to seed the random
                       generator (two digits each); default: the real clock
  --keys FILE          the key script below; '-' reads standard input; default: no keys
  --png FILE           the surface at the end as an indexed PNG, 640 x 480 times the
                       scale, whose pixel values are the colour indices 0..15
  --gif FILE           an animated GIF: one image after every K-th completed frame and one
                       at the end
  --gif-every K        K for --gif, 1 or more; default 1
  --gif-delay CS       show every GIF image for CS hundredths of a second (below 2, most
                       browsers slow them down to 10); default: the time the run took to
                       reach it, so that the GIF plays at the program's pace
  --webp FILE          a lossless animated WebP, timed like the video
  --video FILE         a video of the run in real time: one picture every 1/60 s of the
                       program's pace (10,000 segments a second, as the window shows it);
                       .mp4 (H.264), .webm (VP9) or .mkv (lossless H.264 in RGB)
  --video-quality Q    small, normal or high; default normal
  --scale N            each pixel an N x N block, 1 to 8; default 1 for the PNG (the
                       screen's own 640 x 480), 2 for the GIF, the WebP and the video, where
                       one-pixel lines would look thin once shared, or smear in the video
  --seconds S          run for S seconds of the program's pace (at most two decimals),
                       whatever the script; default: until the script ends
  --state FILE         the state at the end as JSON ('-': standard output); every
                       single-precision value as the 8 hex digits of its bits
  -h, --help           this text
  --version            the version

Key script: one item per line; blank lines and lines starting with '#' are ignored.
  frames N     let N more frames complete
  key NAME     one key press: Esc Enter Space Tab Backspace Up Down Left Right Home End
               PageUp PageDown Insert Delete F1..F12 Shift+Tab Ctrl+Left Ctrl+Right
               Ctrl+End Ctrl+A..Ctrl+Z Ctrl+Break, in any case
  char N       a key press with the character code N (0..255)
  ext N        an extended key press with the key code N (0..255)
  text STRING  one key press per byte of the rest of the line

Exit status: 0 whatever way the program inside ended; 2 for a bad option, script or
output, with one line on standard error and nothing written.

When the keys reach the program, when the pictures are taken, the progress line and
every refusal: see whirl-capture(1).
)";
}

}  // namespace whirl
