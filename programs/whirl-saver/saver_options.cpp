/*
 * Turns the saver's command line into a filled options structure and then into the place to draw.
 * Parsing goes through the shared option reader, which is given a table of known names and a
 * callback that checks and stores one option. Rules that involve several options are checked after
 * the whole line is read, so the order of arguments does not affect them. The target and the
 * layer's look are then derived from the finished options without changing them.
 */
#include "programs/whirl-saver/saver_options.h"

#include <charconv>

namespace whirl {

namespace {

// The refusal messages and the usage text repeat these limits as plain numbers, so a change here
// has to be made there too.
constexpr long highestCycle = 86400;  // a day
constexpr long highestSpeed = 20;

// The match is exact: "Chain" or an empty text gives nullopt, which the caller turns into a
// refusal.
std::optional<SaverMode> parseMode(std::string_view text) {
    if (text == "chain") return SaverMode::chain;
    if (text == "trace") return SaverMode::trace;
    if (text == "tip") return SaverMode::tip;
    if (text == "cycle") return SaverMode::cycle;
    return std::nullopt;
}

}  // namespace

// The whole text has to be one number: "26" and "0x1A" both give 26, while "1A" is refused because
// decimal reading stops at the A. A leading zero does not mean octal, so "010" is ten.
std::optional<unsigned long> parseWindowId(std::string_view text) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    // The prefix is already gone here, so a bare "0x" is caught as empty and "0x-5" by its sign.
    // The empty test has to come first, as front() needs at least one character.
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    unsigned long value = 0;
    // from_chars stops at the first character that is no digit and still reports success, so the
    // end pointer is compared as well. A number too large for the type shows in the status.
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // X resource ids have 29 bits.
    if (status != std::errc{} || end != text.data() + text.size() || value == 0 || value > 0x1FFFFFFFul)
        return std::nullopt;
    return value;
}

bool parseSaverOptions(const std::vector<std::string>& arguments, SaverOptions& options, std::string& error) {
    // Starting from the defaults keeps nothing of an earlier parse. After a failure the options
    // may be partly filled and are not meant for use.
    options = SaverOptions{};
    // A new option needs an entry here and a branch in setOption. An entry without a branch is
    // accepted and has no effect, which is how the ignored options at the end work.
    static constexpr KnownOption known[] = {
        {"--root", OptionValue::none},          {"--window", OptionValue::none},    {"--fps", OptionValue::none},
        {"--window-id", OptionValue::required}, {"--cycle", OptionValue::required}, {"--detail", OptionValue::required},
        {"--mode", OptionValue::required},      {"--speed", OptionValue::required}, {"--span", OptionValue::none},
        {"--whole-scale", OptionValue::none},   {"--mirror", OptionValue::none},    {"--layer", OptionValue::required},
        {"--output", OptionValue::required},
        // What a screensaver daemon or its users pass to every such program: taken and ignored.
        {"--delay", OptionValue::required},     {"--install", OptionValue::none},   {"--visual", OptionValue::required},
        {"--geometry", OptionValue::required},  {"--mono", OptionValue::none},      {"--nice", OptionValue::required},
    };
    // Returns an empty string when the option is accepted, otherwise a phrase for the value that
    // was expected. The names are compared in their double-dash form only.
    auto setOption = [&](std::string_view name, const std::string& value) -> std::string {
        // The three placing options overwrite the same field, which makes the last one count:
        // after "--window-id 5 --root" the place is the root window and the stored id is no longer
        // looked at.
        if (name == "--root") options.place = SaverOptions::Place::rootWindow;
        if (name == "--mirror") options.look.mirror = true;
        if (name == "--window") options.place = SaverOptions::Place::ownWindow;
        if (name == "--fps") options.look.showFrameRate = true;
        if (name == "--span") options.look.spanMonitors = true;
        if (name == "--whole-scale") options.look.scales = PictureScales::wholeOnly;
        if (name == "--window-id") {
            // The id is checked before the place is set, so a refused value leaves the earlier
            // choice as it was.
            auto id = parseWindowId(value);
            if (!id) return "a window id, decimal or 0x hexadecimal";
            options.place = SaverOptions::Place::givenWindow;
            options.windowId = *id;
        } else if (name == "--cycle") {
            // The range is checked before the cast, so the narrowing to int loses nothing.
            auto seconds = parseWhole(value, 1, highestCycle);
            if (!seconds) return "whole seconds, 1 to 86400";
            options.settings.cycleSeconds = static_cast<int>(*seconds);
        } else if (name == "--detail") {
            auto detail = parseWhole(value, lowestDetail, highestDetail);
            if (!detail) return "a whole number from 10 to 500";
            options.settings.detail = static_cast<Integer>(*detail);
        } else if (name == "--speed") {
            auto speed = parseWhole(value, 1, highestSpeed);
            if (!speed) return "a whole number from 1 to 20";
            options.look.speed = static_cast<int>(*speed);
        } else if (name == "--layer") {
            if (value == "background")
                options.layer = Layer::background;
            else if (value == "overlay")
                options.layer = Layer::overlay;
            else
                return "background or overlay";
        } else if (name == "--output") {
            // An empty name has to be refused here, because an empty output means further down
            // that the option was not given.
            if (value.empty()) return "an output's name";
            options.output = value;
        } else if (name == "--mode") {
            auto mode = parseMode(value);
            if (!mode) return "chain, trace, tip or cycle";
            options.settings.mode = *mode;
        }
        // Flags and ignored options match no branch of the chain above and end here as accepted.
        return "";
    };
    if (!readOptions(arguments, known, {.singleDashToo = true, .repeatable = true}, setOption, options.request, error))
        return false;
    // A request such as --help is answered whatever else was given, so the combinations below are
    // not checked for it.
    if (options.request != CommandLineRequest::run) return true;
    // An explicit --window counts as placed although a window of its own is also the default. That
    // is why unset and ownWindow are separate values.
    const bool placed = options.place != SaverOptions::Place::unset;
    if (options.layer && (placed || options.look.spanMonitors)) {
        // With both --span and a placing option present, the message names --span alone.
        error = std::string("--layer draws on Wayland's outputs, not with ") +
                (options.look.spanMonitors ? "--span" : "--window-id, --root or --window");
        return false;
    }
    if (!options.layer && !options.output.empty()) {
        error = "--output: only with --layer";
        return false;
    }
    return true;
}

// The span setting has no counterpart here, since parsing refuses it together with --layer. The
// fallback to background matters only to a caller that has no layer chosen.
LayerLook layerLookOf(const SaverOptions& options) {
    return {.layer = options.layer.value_or(Layer::background),
            .output = options.output,
            .mirror = options.look.mirror,
            .showFrameRate = options.look.showFrameRate,
            .speed = options.look.speed,
            .scales = options.look.scales};
}

// The steps go from the strongest choice to the weakest, and the first that applies returns. On
// failure the target is left untouched.
bool chooseTarget(const SaverOptions& options, const char* environmentWindow, SaverTarget& target, std::string& error) {
    using Place = SaverOptions::Place;
    if (options.place == Place::givenWindow) {
        target = {SaverTarget::Kind::givenWindow, options.windowId};
        return true;
    }
    // Both an unset place and --root get here, so the variable wins over --root. An empty variable
    // is treated like an unset one.
    if (options.place != Place::ownWindow && environmentWindow != nullptr && *environmentWindow != '\0') {
        auto id = parseWindowId(environmentWindow);
        // A malformed variable is an error rather than a reason to fall back to another window.
        if (!id) {
            error = std::string("XSCREENSAVER_WINDOW: expected a window id, decimal or 0x hexadecimal, not '") +
                    environmentWindow + "'";
            return false;
        }
        target = {SaverTarget::Kind::givenWindow, *id};
        return true;
    }
    // The id 0 is only a filler: parseWindowId never returns it, so it cannot be mistaken for a
    // window that was asked for.
    target = {options.place == Place::rootWindow ? SaverTarget::Kind::rootWindow : SaverTarget::Kind::ownWindow, 0};
    return true;
}

// The ranges and defaults in this text are written by hand and have to follow the limits above and
// the initial values in SaverSettings. The text begins right after the opening parenthesis, so
// that no blank line comes first.
std::string_view saverUsage() {
    return R"(Usage: whirl-saver [OPTION]...
The twisting chain of arms as a screensaver: drawn into the window a screensaver daemon
or its settings dialog hands over, or on Wayland below or above every window, scaled to
fit, with a new random pattern every cycle and one of its own on each monitor. On X it
reads no keys and runs until SIGTERM, SIGINT, SIGHUP or the window's destruction.

Options (each also with a single dash; the value may also follow '='; the last counts):
  --window-id ID    draw into the X window ID (decimal, or hexadecimal after 0x)
  --root            draw into the root window
  --window          draw into a window of its own (the default)
  --layer LAYER     on Wayland, a surface of the layer shell on every output: background
                    (a live wallpaper below every window, taking no input) or overlay (a
                    screensaver above every window, ended by the first key, button or
                    touch, or by moving the pointer after its first half second)
  --output NAME     with --layer, only on the output NAME (as swaymsg -t get_outputs
                    names them)
  --cycle SECONDS   a new random pattern every SECONDS, 1 to 86400; default 30
  --detail N        passes over the arms per frame, 10 to 500; default 150
  --mode MODE       chain, trace (the scrolling trace of the tip's x), tip (the tip's
                    path) or cycle (the next mode with each new pattern); default chain
  --speed N         the pace times N, 1 to 20: N x 10,000 segments a second, so that
                    the trace modes plot N times as many points a second; default 1
  --span            one picture across all the monitors, not one on each
  --mirror          the same pattern on every monitor, not one of its own on each
  --whole-scale     whole scales only: every pixel the same size, even where the
                    picture would fill more of the screen at another size
  --fps             show the frame rate in the top left corner
  -h, --help        this text
  --version         the version

Taken and ignored, as screensaver daemons pass them to every such program: -delay N,
-install, -visual VISUAL, -geometry GEOMETRY, -mono and -nice N.

Without --window-id or --window, the window that the environment variable
XSCREENSAVER_WINDOW names is drawn into, as with --root under a screensaver daemon.

Ended by SIGTERM, SIGINT or SIGHUP, it gives the window back and dies of the signal, as
a daemon expects. Exit status: 0 when its window is destroyed or the overlay is ended by
the user; 1 when no display can be opened, or the compositor offers no layer shell for
--layer; 2 for a bad option or value, a window or an output that does not exist, with
one line on standard error.
)";
}

}  // namespace whirl
