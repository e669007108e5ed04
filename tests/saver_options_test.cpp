// The screensaver's command line, where it draws, the process's answers to bad options, and the
// settings description that the screensaver daemon's dialog builds its command lines from.
#include "programs/whirl-saver/saver_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "programs/whirl-saver/saver_program.h"

namespace whirl {
namespace {

// Splits at runs of white space and knows no quoting, so no table line can hold an argument with a
// space in it. An empty line gives no words at all, while "--output=" stays one word with an empty
// value.
std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), {}};
}

// Each row is parsed into fresh options and compared field by field, so a row also shows that an
// option leaves the others at their defaults: "--speed 20 -span" must still give detail 150 and
// cycle 30.
TEST(SaverOptions, BothSpellingsAndBothFormsOfAValue) {
    struct Case {
        const char* line;
        SaverOptions::Place place;
        unsigned long windowId;
        Integer detail;
        SaverMode mode;
        int cycle;
        bool fps;
        // From here on the members have defaults, so that rows which don't touch these options can
        // stop after fps. A new member belongs at the end with a default, or the existing rows
        // would shift.
        int speed = 1;
        bool span = false;
        PictureScales scales = PictureScales::fitting;
        bool mirror = false;
    };
    using Place = SaverOptions::Place;
    // When an option is repeated the last one counts: "--detail 20 -detail 30" gives 30, and
    // "--root --window" gives the own window. "--window-id 7 -root" changes only the place and
    // keeps the id 7. 0x1FFFFFFF is the largest id taken; the next one, 0x20000000, stands among
    // the refused lines further down.
    const Case cases[] = {
        {"", Place::unset, 0, 150, SaverMode::chain, 30, false},
        {"--window-id 12345", Place::givenWindow, 12345, 150, SaverMode::chain, 30, false},
        {"-window-id 0x2a00007", Place::givenWindow, 0x2a00007, 150, SaverMode::chain, 30, false},
        {"--window-id=0X1F", Place::givenWindow, 0x1f, 150, SaverMode::chain, 30, false},
        {"--window-id 0x1FFFFFFF", Place::givenWindow, 0x1FFFFFFF, 150, SaverMode::chain, 30, false},
        {"-root", Place::rootWindow, 0, 150, SaverMode::chain, 30, false},
        {"--root --window", Place::ownWindow, 0, 150, SaverMode::chain, 30, false},
        {"--window-id 7 -root", Place::rootWindow, 7, 150, SaverMode::chain, 30, false},
        {"--detail 10 -cycle=1 --mode tip -fps", Place::unset, 0, 10, SaverMode::tip, 1, true},
        {"-detail=500 --cycle 86400 -mode trace", Place::unset, 0, 500, SaverMode::trace, 86400, false},
        {"--mode cycle --mode chain --detail 20 -detail 30", Place::unset, 0, 30, SaverMode::chain, 30, false},
        {"-mode=cycle", Place::unset, 0, 150, SaverMode::cycle, 30, false},
        {"--speed 20 -span", Place::unset, 0, 150, SaverMode::chain, 30, false, 20, true},
        {"-speed=1 --speed 7 --mode trace", Place::unset, 0, 150, SaverMode::trace, 30, false, 7, false},
        {"--whole-scale -root", Place::rootWindow, 0, 150, SaverMode::chain, 30, false, 1, false,
         PictureScales::wholeOnly},
        {"-whole-scale --whole-scale", Place::unset, 0, 150, SaverMode::chain, 30, false, 1, false,
         PictureScales::wholeOnly},
        {"--mirror -root", Place::rootWindow, 0, 150, SaverMode::chain, 30, false, 1, false, PictureScales::fitting,
         true},
        {"-mirror -span", Place::unset, 0, 150, SaverMode::chain, 30, false, 1, true, PictureScales::fitting, true},
    };
    for (const Case& c : cases) {
        SaverOptions options;
        std::string error;
        // An assertion rather than an expectation: after a failed parse the fields mean nothing,
        // so the test ends here and the remaining rows are not run.
        ASSERT_TRUE(parseSaverOptions(wordsOf(c.line), options, error)) << c.line << ": " << error;
        EXPECT_EQ(options.place, c.place) << c.line;
        // Zero in the table means that the line gives no id; what the field holds then is left
        // open. Zero can't be a wanted id, since the parser refuses "--window-id 0".
        if (c.windowId != 0) {
            EXPECT_EQ(options.windowId, c.windowId) << c.line;
        }
        EXPECT_EQ(options.settings.detail, c.detail) << c.line;
        EXPECT_EQ(options.settings.mode, c.mode) << c.line;
        EXPECT_EQ(options.settings.cycleSeconds, c.cycle) << c.line;
        EXPECT_EQ(options.look.showFrameRate, c.fps) << c.line;
        EXPECT_EQ(options.look.speed, c.speed) << c.line;
        EXPECT_EQ(options.look.spanMonitors, c.span) << c.line;
        EXPECT_EQ(options.look.scales, c.scales) << c.line;
        EXPECT_EQ(options.look.mirror, c.mirror) << c.line;
        EXPECT_EQ(options.request, CommandLineRequest::run) << c.line;
    }
}

// What a screensaver daemon, its settings or its users pass to every such program: taken, with
// their values where they have one, and nothing changed by them.
TEST(SaverOptions, TheDaemonsUsualOptionsAreTakenAndIgnored) {
    // The expected result is written as a second command line instead of as values, so this table
    // needs no change when a default of the program does.
    struct Case {
        const char* line;
        const char* without;  // the same line without them
    };
    // "-nice -5" shows that the word after an option with a value is taken as that value even when
    // it starts with a dash; read as an option, -5 would be refused as unknown. The rows that go
    // on with a further option show that exactly the right number of words is skipped.
    const Case cases[] = {
        {"-delay 20000", ""},
        {"-delay=0 -root", "-root"},
        {"--delay 5 --detail 20", "--detail 20"},
        {"-install", ""},
        {"-root -install -window", "-root -window"},
        {"-visual default", ""},
        {"-visual=TrueColor -fps", "-fps"},
        {"--visual 0x21", ""},
        {"-geometry 800x600+10+10", ""},
        {"-geometry=640x480 -mode tip", "-mode tip"},
        {"-mono", ""},
        {"-mono -speed 3", "-speed 3"},
        {"-nice 10", ""},
        {"-nice -5 -cycle 7", "-cycle 7"},
        {"-root -delay 10000 -visual default -install -mono -nice 10 -geometry 1x1 -mirror", "-root -mirror"},
    };
    for (const Case& c : cases) {
        // Both lines go through the same parser, one into each object. For "-delay=0 -root" the
        // two must agree on the root window and on the default look and settings.
        SaverOptions options, plain;
        std::string error;
        ASSERT_TRUE(parseSaverOptions(wordsOf(c.line), options, error)) << c.line << ": " << error;
        ASSERT_TRUE(parseSaverOptions(wordsOf(c.without), plain, error)) << c.without << ": " << error;
        EXPECT_EQ(options.place, plain.place) << c.line;
        EXPECT_EQ(options.windowId, plain.windowId) << c.line;
        EXPECT_EQ(options.settings.detail, plain.settings.detail) << c.line;
        EXPECT_EQ(options.settings.mode, plain.settings.mode) << c.line;
        EXPECT_EQ(options.settings.cycleSeconds, plain.settings.cycleSeconds) << c.line;
        EXPECT_EQ(options.look.showFrameRate, plain.look.showFrameRate) << c.line;
        EXPECT_EQ(options.look.spanMonitors, plain.look.spanMonitors) << c.line;
        EXPECT_EQ(options.look.mirror, plain.look.mirror) << c.line;
        EXPECT_EQ(options.look.speed, plain.look.speed) << c.line;
        EXPECT_EQ(options.look.scales, plain.look.scales) << c.line;
        EXPECT_EQ(options.request, CommandLineRequest::run) << c.line;
    }
}

// Goes through the whole program instead of the parser alone, because the "whirl-saver: " prefix,
// the line end, the choice of stream and the exit status are part of what is checked.
TEST(SaverOptions, ABadOptionIsOneLineOnTheErrorStreamAndStatusTwo) {
    struct Case {
        const char* line;
        const char* message;
    };
    // A known option is named with two dashes however it was typed, so "-detail 501" is reported
    // as --detail; an unknown one is repeated as typed, as with -x. Numbers are tried just outside
    // their range: 9 and 501 for 10 to 500, 0 and 86401 for 1 to 86400. "--cycle -5" is a bad
    // value, not a missing one, because -5 is taken as the value first.
    const Case cases[] = {
        {"--colour red", "whirl-saver: unknown option --colour (see --help)\n"},
        {"-x", "whirl-saver: unknown option -x (see --help)\n"},
        {"root", "whirl-saver: unexpected argument 'root' (see --help)\n"},
        {"--detail", "whirl-saver: --detail: missing value\n"},
        {"--detail 9", "whirl-saver: --detail: expected a whole number from 10 to 500, not '9'\n"},
        {"-detail 501", "whirl-saver: --detail: expected a whole number from 10 to 500, not '501'\n"},
        {"--detail 1e2", "whirl-saver: --detail: expected a whole number from 10 to 500, not '1e2'\n"},
        {"--cycle 0", "whirl-saver: --cycle: expected whole seconds, 1 to 86400, not '0'\n"},
        {"--cycle=86401", "whirl-saver: --cycle: expected whole seconds, 1 to 86400, not '86401'\n"},
        {"--cycle -5", "whirl-saver: --cycle: expected whole seconds, 1 to 86400, not '-5'\n"},
        {"--mode spiral", "whirl-saver: --mode: expected chain, trace, tip or cycle, not 'spiral'\n"},
        {"--mode=Chain", "whirl-saver: --mode: expected chain, trace, tip or cycle, not 'Chain'\n"},
        {"--window-id 0", "whirl-saver: --window-id: expected a window id, decimal or 0x hexadecimal, not '0'\n"},
        {"--window-id 0x", "whirl-saver: --window-id: expected a window id, decimal or 0x hexadecimal, not '0x'\n"},
        {"--window-id 12ab", "whirl-saver: --window-id: expected a window id, decimal or 0x hexadecimal, not '12ab'\n"},
        {"-window-id -3", "whirl-saver: --window-id: expected a window id, decimal or 0x hexadecimal, not '-3'\n"},
        {"--window-id 0x20000000",
         "whirl-saver: --window-id: expected a window id, decimal or 0x hexadecimal, not '0x20000000'\n"},
        {"--window-id 0x100000000",
         "whirl-saver: --window-id: expected a window id, decimal or 0x hexadecimal, not '0x100000000'\n"},
        {"--fps=1", "whirl-saver: --fps: takes no value\n"},
        {"--speed 0", "whirl-saver: --speed: expected a whole number from 1 to 20, not '0'\n"},
        {"-speed=21", "whirl-saver: --speed: expected a whole number from 1 to 20, not '21'\n"},
        {"--span=yes", "whirl-saver: --span: takes no value\n"},
        {"--whole-scale=2", "whirl-saver: --whole-scale: takes no value\n"},
        {"--mirror=no", "whirl-saver: --mirror: takes no value\n"},
        {"-delay", "whirl-saver: --delay: missing value\n"},
        {"-root -visual", "whirl-saver: --visual: missing value\n"},
        {"-install=1", "whirl-saver: --install: takes no value\n"},
        {"-mono=yes", "whirl-saver: --mono: takes no value\n"},
        {"--layer top", "whirl-saver: --layer: expected background or overlay, not 'top'\n"},
        {"--layer", "whirl-saver: --layer: missing value\n"},
        {"--output HDMI-A-1", "whirl-saver: --output: only with --layer\n"},
        {"--layer background --output=", "whirl-saver: --output: expected an output's name, not ''\n"},
        {"--layer overlay -root",
         "whirl-saver: --layer draws on Wayland's outputs, not with --window-id, --root or --window\n"},
        {"--window-id 7 --layer background",
         "whirl-saver: --layer draws on Wayland's outputs, not with --window-id, --root or --window\n"},
        {"-layer=background -span", "whirl-saver: --layer draws on Wayland's outputs, not with --span\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        // The second argument stands for the value of XSCREENSAVER_WINDOW, null when it is unset.
        // Handing it in keeps the result independent of the environment the tests run in.
        EXPECT_EQ(runSaverProgram(wordsOf(c.line), nullptr, out, err), 2) << c.line;
        EXPECT_EQ(err.str(), c.message) << c.line;
        EXPECT_EQ(out.str(), "") << c.line;
    }
    std::ostringstream out, err;
    // The options are fine here and the variable is not, so the message has to name the variable.
    // The line uses --root because the daemon's window is consulted for it; with --window the
    // variable plays no part in the choice.
    EXPECT_EQ(runSaverProgram({"--root"}, "none", out, err), 2);
    EXPECT_EQ(err.str(),
              "whirl-saver: XSCREENSAVER_WINDOW: expected a window id, decimal or 0x hexadecimal, not 'none'\n");
}

// The other half of the --layer rules: the refused combinations are in the table of bad options,
// the accepted ones here, followed through to the look that the layer surfaces are given.
TEST(SaverOptions, TheLayerShellsSurfacesWithTheirOutputAndLook) {
    struct Case {
        const char* line;
        Layer layer;
        const char* output;
        bool mirror, fps;
        int speed;
    };
    // An empty output means that none was named. The last row gives --output before --layer and is
    // still taken, so whether the two belong together can be judged only once the whole line has
    // been read.
    const Case cases[] = {
        {"--layer background", Layer::background, "", false, false, 1},
        {"-layer overlay", Layer::overlay, "", false, false, 1},
        {"--layer=overlay --layer background --output DP-1", Layer::background, "DP-1", false, false, 1},
        {"--output=HEADLESS-2 --layer overlay --mirror -fps -speed 4", Layer::overlay, "HEADLESS-2", true, true, 4},
    };
    for (const Case& c : cases) {
        SaverOptions options;
        std::string error;
        ASSERT_TRUE(parseSaverOptions(wordsOf(c.line), options, error)) << c.line << ": " << error;
        // Has to hold before the look is derived, as the layer is optional in the options and the
        // look carries a plain one.
        ASSERT_TRUE(options.layer.has_value()) << c.line;
        const LayerLook look = layerLookOf(options);
        EXPECT_EQ(look.layer, c.layer) << c.line;
        EXPECT_EQ(look.output, c.output) << c.line;
        EXPECT_EQ(look.mirror, c.mirror) << c.line;
        EXPECT_EQ(look.showFrameRate, c.fps) << c.line;
        EXPECT_EQ(look.speed, c.speed) << c.line;
    }
}

TEST(SaverOptions, HelpListsEveryOptionOnStandardOutput) {
    for (const char* spelling : {"--help", "-help"}) {
        std::ostringstream out, err;
        // The valid option in front shows that a request for help wins over a normal run: the
        // status is 0 and nothing is drawn or reported as an error.
        EXPECT_EQ(runSaverProgram({"--detail", "20", spelling}, nullptr, out, err), 0);
        EXPECT_EQ(err.str(), "");
        for (const char* option : {"--window-id", "--root", "--window", "--cycle", "--detail", "--mode", "--speed",
                                   "--span", "--mirror", "--whole-scale", "--fps", "XSCREENSAVER_WINDOW", "--layer", "--output", "-delay",
                                   "-install", "-visual", "-geometry", "-mono", "-nice"})
            EXPECT_NE(out.str().find(option), std::string::npos) << option;
    }
}

TEST(SaverOptions, TheWindowIdBeforeTheDaemonsWindowBeforeTheRoot) {
    struct Case {
        const char* line;
        const char* environment;
        SaverTarget::Kind kind;
        unsigned long window;
    };
    using Kind = SaverTarget::Kind;
    // An empty variable counts as unset. --root gives way to the daemon's window, while --window
    // and --window-id do not. 4194305 is 0x400001 in decimal, so both notations are covered for
    // the variable as well.
    const Case cases[] = {
        {"", nullptr, Kind::ownWindow, 0},
        {"", "", Kind::ownWindow, 0},
        {"", "0x400001", Kind::givenWindow, 0x400001},
        {"--root", nullptr, Kind::rootWindow, 0},
        {"--root", "4194305", Kind::givenWindow, 4194305},
        {"--window-id 99", "0x400001", Kind::givenWindow, 99},
        {"--window", "0x400001", Kind::ownWindow, 0},
    };
    for (const Case& c : cases) {
        SaverOptions options;
        std::string error;
        ASSERT_TRUE(parseSaverOptions(wordsOf(c.line), options, error)) << error;
        SaverTarget target;
        // The choice comes after parsing and can fail by itself, since the variable's text is
        // first read here.
        ASSERT_TRUE(chooseTarget(options, c.environment, target, error)) << c.line << ": " << error;
        // Streaming a null character pointer is undefined, hence the word put in its place for an
        // unset variable.
        EXPECT_EQ(target.kind, c.kind) << c.line << " / " << (c.environment ? c.environment : "unset");
        EXPECT_EQ(target.window, c.window) << c.line << " / " << (c.environment ? c.environment : "unset");
    }
}

// Every command line the dialog can build from the description is one the program takes, and
// the description's defaults are the program's.
TEST(SaverSettingsFile, EveryArgumentItCanGiveIsAccepted) {
    // The source directory is compiled in, so the file is found whatever directory the tests are
    // started from.
    std::ifstream file(std::string(WHIRL_SOURCE_DIR) + "/programs/whirl-saver/whirl-saver.xml");
    ASSERT_TRUE(file) << "no programs/whirl-saver/whirl-saver.xml";
    // The file is searched as plain text, not parsed as XML. The match iterators below point into
    // this string, so it must outlive them and stay unchanged.
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    EXPECT_NE(text.find("<screensaver name=\"whirl-saver\""), std::string::npos);

    // Reports a refused line itself and also returns the outcome, so that a caller can skip checks
    // that need valid options. An ASSERT can't be used inside, because it returns without a value
    // and this lambda returns a bool.
    auto accepted = [](const std::string& line, SaverOptions& options) {
        std::string error;
        const bool ok = parseSaverOptions(wordsOf(line), options, error);
        EXPECT_TRUE(ok) << line << ": " << error;
        return ok;
    };
    const SaverSettings defaults;
    const SaverLook look;
    // Without these counts a changed layout of the description could make a pattern match nothing,
    // and its loop would pass without having checked a thing.
    int numbers = 0, switches = 0;
    // The groups are the option's text up to the percent sign, then low, high and default. The
    // attributes must stand in this order, with single spaces between the last three. The
    // delimiter "re" is needed because the pattern itself contains a parenthesis followed by a
    // quote, which would end a plain raw string.
    const std::regex number(R"re(<number[^>]*arg="([^"%]*)%"[^>]*low="(\d+)" high="(\d+)" default="(\d+)")re");
    for (std::sregex_iterator match(text.begin(), text.end(), number), end; match != end; ++match, ++numbers) {
        const std::string option = (*match)[1];
        // These are group numbers, not values: high, low, then default. Both ends of the dialog's
        // range must be accepted by the parser, and only the default is compared further.
        for (int value : {3, 2, 4}) {
            SaverOptions options;
            if (!accepted(option + (*match)[value].str(), options)) continue;
            if (value != 4) continue;
            // The dialog leaves a value at its default out of the command line.
            const int given = std::stoi((*match)[4]);
            // The captured text keeps the space before the percent sign, so the names compared
            // here end in one. An option other than these two is held against the default detail;
            // a new number in the description needs its own branch.
            EXPECT_EQ(given, option == "--cycle "   ? defaults.cycleSeconds
                             : option == "--speed " ? look.speed
                                                    : defaults.detail)
                << option;
        }
    }
    // Takes the arguments that are passed on as they stand, from a choice or switch as well as
    // from the command itself. The alternatives are a group without capture, so the argument
    // remains group 1.
    const std::regex fixed(R"re((?:arg-set|command arg)="([^"]*)")re");
    for (std::sregex_iterator match(text.begin(), text.end(), fixed), end; match != end; ++match, ++switches) {
        SaverOptions options;
        // Only acceptance matters here; the lambda records a refusal, and the parsed options are
        // dropped.
        accepted((*match)[1], options);
    }
    // One each for cycle, speed and detail. A number added to or removed from the description has
    // to be matched here.
    EXPECT_EQ(numbers, 3);
    EXPECT_EQ(switches, 8);  // --root, three modes, --span, --mirror, --whole-scale, --fps
}

}  // namespace
}  // namespace whirl
