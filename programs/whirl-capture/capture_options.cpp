#include "programs/whirl-capture/capture_options.h"

#include <limits>

namespace whirl {

namespace {

std::optional<int> twoDigits(std::string_view text, std::size_t at, int highest) {
    char tens = text[at], units = text[at + 1];
    if (tens < '0' || tens > '9' || units < '0' || units > '9') return std::nullopt;
    int value = (tens - '0') * 10 + (units - '0');
    if (value > highest) return std::nullopt;
    return value;
}

}  // namespace

std::optional<TimeOfDay> parseClock(std::string_view text) {
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return std::nullopt;
    auto hours = twoDigits(text, 0, 23);
    auto minutes = twoDigits(text, 3, 59);
    auto seconds = twoDigits(text, 6, 59);
    auto hundredths = twoDigits(text, 9, 99);
    if (!hours || !minutes || !seconds || !hundredths) return std::nullopt;
    return TimeOfDay{*hours, *minutes, *seconds, *hundredths};
}

bool parseCaptureOptions(const std::vector<std::string>& arguments, CaptureOptions& options, std::string& error) {
    options = CaptureOptions{};
    static constexpr OptionSpec known[] = {
        {"--clock", OptionValue::required},     {"--keys", OptionValue::required},
        {"--png", OptionValue::required},       {"--gif", OptionValue::required},
        {"--gif-every", OptionValue::required}, {"--gif-delay", OptionValue::required},
        {"--state", OptionValue::required},
    };
    bool delayGiven = false;
    auto take = [&](std::string_view name, const std::string& value) -> std::string {
        if (name == "--clock") {
            options.clock = parseClock(value);
            if (!options.clock) return "a time of day HH:MM:SS.CC (00:00:00.00 to 23:59:59.99)";
        } else if (name == "--gif-every") {
            auto every = parseWhole(value, 1, std::numeric_limits<int>::max());
            if (!every) return "a whole number 1 or more";
            options.gifEvery = *every;
        } else if (name == "--gif-delay") {
            auto delay = parseWhole(value, 0, 65535);
            if (!delay) return "hundredths of a second, 0 to 65535";
            options.gifDelay = static_cast<int>(*delay);
            delayGiven = true;
        } else {
            if (value.empty()) return "a file name";
            if (name == "--keys") options.keysPath = value;
            if (name == "--png") options.pngPath = value;
            if (name == "--gif") options.gifPath = value;
            if (name == "--state") options.statePath = value;
        }
        return "";
    };
    if (!readOptions(arguments, known, {}, take, options.request, error)) return false;
    if (options.request != CommandLineRequest::run) return true;

    const std::optional<std::string>* files[] = {&options.pngPath, &options.gifPath, &options.statePath};
    const char* fileOptions[] = {"--png", "--gif", "--state"};
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            if (*files[a] && *files[b] && **files[a] == **files[b] && **files[a] != "-") {
                error = std::string(fileOptions[b]) + ": names the same file as " + fileOptions[a];
                return false;
            }
    if ((options.pngPath && *options.pngPath == "-") || (options.gifPath && *options.gifPath == "-")) {
        error = std::string(options.pngPath && *options.pngPath == "-" ? "--png" : "--gif") +
                ": '-' is only for --keys and --state";
        return false;
    }
    if (!options.pngPath && !options.gifPath && !options.statePath) {
        error = "nothing to write: give --png, --gif or --state (see --help)";
        return false;
    }
    if (delayGiven && options.gifDelay < 2)
        options.warnings.push_back("--gif-delay " + std::to_string(options.gifDelay) +
                                   ": most browsers show images shorter than 2 hundredths for 10 hundredths instead");
    return true;
}

std::string_view captureUsage() {
    return R"(Usage: whirl-capture [OPTION]...
Runs whirl on a display in memory, unpaced, with its keys from a key script, and writes
what the screen shows at the capture moment.

Options (each at most once; the value may also follow '='):
  --clock HH:MM:SS.CC  the local time of day that start-up reads to seed the random
                       generator (two digits each); default: the real clock
  --keys FILE          the key script below; '-' reads standard input; default: no keys
  --png FILE           the surface at the capture moment as a 640 x 480 indexed PNG, whose
                       pixel values are the colour indices 0..15
  --gif FILE           an animated GIF: one image after every K-th completed frame and one
                       at the capture moment
  --gif-every K        K for --gif, 1 or more; default 1
  --gif-delay CS       the delay of each GIF image in hundredths of a second; default 4
  --state FILE         the state at the capture moment as JSON ('-': standard output);
                       every single-precision value as the 8 hex digits of its bits
  -h, --help           this text
  --version            the version

Key script: text, one item per line; blank lines and lines whose first non-blank
character is '#' are ignored.
  frames N     let N more frames complete (N >= 0); a frame abandoned by a command
               does not count
  key NAME     one key press: Esc Enter Space Tab Backspace (characters); Up Down Left
               Right Home End PageUp PageDown Insert Delete F1..F12 Shift+Tab Ctrl+Left
               Ctrl+Right Ctrl+End (extended keys); Ctrl+A..Ctrl+Z (codes 1..26);
               Ctrl+Break (the break key). Names match regardless of case.
  char N       a key press that produces the character code N (0..255)
  ext N        an extended key press with the extended key code N (0..255)
  text STRING  one character key press per byte of the rest of the line after the
               single blank that follows 'text'

Timing: key items go into the keyboard queue at once, in order, up to the next
'frames' line; the script goes on right after the frame end that completes the count.
While the program waits for a key with an empty queue, the script goes on at once and
a 'frames' line met then counts as done. The program's queue holds 1024 presses: keys
beyond that wait in the runner, in order, and enter the queue as it drains; an ending
that discards the waiting keys discards those too.

The capture moment is the first of: the program's own ending (Esc, a run-time error
report or the break text with the key wait after them), taken just before the display
is given back; or, once the script is exhausted, the next frame end (a script ending
with 'frames N' is captured right after that count completes) or a wait for a key
with an empty queue.

Progress: while it runs, when standard error is a terminal, one line there shows the
frames completed and asked for ('N/M frames'), the rate and the time left, updated a
few times a second and erased at the end. Nothing is shown when standard error is not
a terminal.

Exit status: 0 whatever way the program inside ended; 2 for a bad option or value, no
output asked for, an unreadable script, an unknown key name or a malformed line, or an
unwritable output, with one line on standard error and nothing written.

Examples:
  printf 'key Enter\nframes 300\n' | whirl-capture --clock 12:00:00.50 --keys - --png whirl.png
  printf 'key Enter\nframes 400\n' |
      whirl-capture --clock 12:00:00.50 --keys - --gif whirl.gif --gif-every 4
)";
}

}  // namespace whirl
