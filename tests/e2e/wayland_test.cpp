// The real program in a window of a real Wayland compositor with no X server and no graphics
// card: typed at, resized, closed and looked at as a person would, and compared with the headless
// runner's pictures. Skipped where the compositor cannot start.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/host/picture_fit.h"
#include "program_run.h"
#include "screen_reading.h"
#include "surfaces.h"
#include "sway_desktop.h"
#include "waiting.h"
#include "x_desktop.h"

namespace whirl::e2e {
namespace {

using namespace std::chrono_literals;
using whirl::readback::rowText;
using whirl::readback::wholeRow;

constexpr int outputWidth = 1920, outputHeight = 1080;
const std::string appId = "whirl";
const std::set<std::uint8_t> textColours{0, 15};

// The device pixels that the compositor shows a logical area in at the output's scale: each edge
// rounded.
Area inDevicePixels(const Area& logical, double scale) {
    const auto edge = [scale](int at) { return static_cast<int>(std::lround(at * scale)); };
    return {edge(logical.x), edge(logical.y), edge(logical.x + logical.width) - edge(logical.x),
            edge(logical.y + logical.height) - edge(logical.y)};
}

// Where the picture stands on the screen, in device pixels, in the window's content area.
Area pictureIn(const Area& content, double scale = 1) {
    const Area device = inDevicePixels(content, scale);
    const WindowArea place = placePicture(device.width, device.height);
    return {device.x + place.x, device.y + place.y, place.width, place.height};
}

// The pixels of the start-up lines (rows 1 to 6) that differ between the two surfaces where both
// show text colours: one of them shows the chain there otherwise.
int textPixelsUnlike(const Screen& shown, const Screen& expected) {
    int unlike = 0;
    for (int y = 0; y < 6 * cellHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            const std::uint8_t a = shown.pixel(x, y), b = expected.pixel(x, y);
            unlike += a != b && textColours.contains(a) && textColours.contains(b);
        }
    return unlike;
}

// Whether the process has the memory it shares with the compositor for its pictures mapped: it
// has where the picture goes without OpenGL.
bool sharesPictureMemory(pid_t process) {
    std::ifstream map("/proc/" + std::to_string(process) + "/maps");
    for (std::string line; std::getline(map, line);)
        if (line.find("memfd:whirl-picture") != std::string::npos) return true;
    return false;
}

class WaylandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!sway.start(outputWidth, outputHeight, reason, outputScale))
            GTEST_SKIP() << "The Wayland tests are skipped: the compositor could not start (" << reason << ").";
    }

    // Starts the program, on the X server too when one is given, and waits until its window
    // shows the start-up picture (if so asked: otherwise only until it is there).
    void launch(const std::string& xDisplay = "", ProgramRun::Environment environment = {},
                const std::vector<std::string>& arguments = {}, bool untilItShows = true) {
        std::string reason;
        sway.prepare(program, environment);
        ASSERT_TRUE(program.start(xDisplay, reason, ProgramRun::StartedFrom::terminal, environment, arguments))
            << reason;
        const auto found = sway.waitForWindow(appId, 20s);
        ASSERT_TRUE(found.has_value()) << "no window of " << appId << " within 20 s"
                                       << (program.running() ? "" : ", the program ended") << "\n"
                                       << program.ownComplaints();
        window = *found;
        if (!untilItShows) return;
        ASSERT_TRUE(waitUntil(10s, [&] { return look() && showsHub(*shown); }))
            << "the window never showed the hub circle: " << problem;
    }

    // Reads what the window shows where the rule places it into `shown`.
    bool look() {
        const auto now = sway.window(appId);
        if (!now) {
            problem = "the window is gone";
            return false;
        }
        window = *now;
        return surfaceOf(sway.grab(), pictureIn(window.content, outputScale), *shown, problem);
    }

    bool type(const std::vector<std::string>& arguments) { return sway.type(arguments); }

    void openPrompt() {
        ASSERT_TRUE(type({" "}));
        ASSERT_TRUE(waitUntil(5s, [&] { return look() && rowText(*shown, 8).starts_with("    New detail:? "); }))
            << "no prompt on row 8: " << rowText(*shown, 8) << " " << problem;
    }

    void endWithEsc() {
        ASSERT_TRUE(type({"-k", "Escape"}));
        EXPECT_EQ(program.waitForExit(10s), std::optional<int>(0));
    }

    void endWithSigterm() {
        kill(program.pid(), SIGTERM);
        EXPECT_EQ(program.waitForExit(10s), std::optional<int>(0));
        EXPECT_TRUE(waitUntil(5s, [&] { return !sway.window(appId).has_value(); })) << "the window stayed";
    }

    Screen reference(const std::string& script) {
        Screen surface;
        EXPECT_TRUE(captureSurface(script, surface, problem)) << problem;
        return surface;
    }

    void TearDown() override {
        if (program.pid() > 0 && expectNoComplaints) {
            EXPECT_EQ(program.ownComplaints(), "");
        }
    }

    double outputScale = 1;
    SwayDesktop sway;
    ProgramRun program;
    WaylandWindow window;
    std::unique_ptr<Screen> shown = std::make_unique<Screen>();
    std::string problem;
    bool expectNoComplaints = true;
};

// With an X server at hand as well, the window opens on the Wayland compositor, named so that it
// finds the desktop entry; the start-up lines and the hub stand as the headless runner draws them,
// at the window's whole factor.
TEST_F(WaylandTest, OpensOnTheCompositorFirstAndShowsTheStartUpPictureAtAWholeFactor) {
    VirtualDisplay xServer;
    std::string reason;
    const bool withX = xServer.start(outputWidth, outputHeight, reason);
    ASSERT_NO_FATAL_FAILURE(launch(withX ? xServer.name() : ""));
    if (withX) {
        EXPECT_FALSE(xServer.hasWindow("WHIRL")) << "a window on the X server as well";
    }
    EXPECT_EQ(window.title, "WHIRL");
    EXPECT_TRUE(std::filesystem::exists(std::string(WHIRL_SOURCE_DIR) + "/desktop/" + window.appId + ".desktop"))
        << "no desktop entry for the application id " << window.appId;
    ASSERT_TRUE(look()) << problem;
    const int factor = std::min(window.content.width / screenWidth, window.content.height / screenHeight);
    EXPECT_EQ(pictureIn(window.content).width, screenWidth * factor);
    EXPECT_GE(factor, 2) << "the tiled window is " << window.content.width << " x " << window.content.height;

    const Screen expected = reference("frames 1\n");
    EXPECT_EQ(rowText(*shown, 1), wholeRow("Press [Esc] to exit"));
    EXPECT_EQ(rowText(*shown, 6), wholeRow("Press [Enter] now to begin"));
    EXPECT_EQ(textPixelsUnlike(*shown, expected), 0) << "text pixels differ from the headless runner's first frame";
    EXPECT_TRUE(showsHub(*shown));
    // No graphics card here: the picture goes to the compositor in shared memory, not through
    // OpenGL on the processor.
    EXPECT_TRUE(sharesPictureMemory(program.pid())) << "the picture does not go through shared memory";
    endWithEsc();
    if (!withX) std::cout << "No X server could start, so only the Wayland window was looked for: " << reason << "\n";
}

// The window goes to the session's X server when the user's SDL_VIDEODRIVER says so, and when
// the session's compositor is gone.
TEST_F(WaylandTest, X11WhenChosenOrWhenTheCompositorIsGone) {
    VirtualDisplay x;
    std::string reason;
    if (!x.start(outputWidth, outputHeight, reason)) GTEST_SKIP() << "No X server could start: " << reason;
    const std::pair<const char*, std::string> cases[] = {{"SDL_VIDEODRIVER", "x11"},
                                                         {"WAYLAND_DISPLAY", "wayland-gone"}};
    for (const auto& [variable, value] : cases) {
        SCOPED_TRACE(std::string(variable) + "=" + value);
        ProgramRun run;
        ProgramRun::Environment environment;
        sway.prepare(run, environment);
        environment.emplace_back(variable, value);
        ASSERT_TRUE(run.start(x.name(), reason, ProgramRun::StartedFrom::terminal, environment)) << reason;
        const auto onX = x.waitForWindow("WHIRL", 20s);
        ASSERT_TRUE(onX.has_value()) << "no window on the X server\n" << run.ownComplaints();
        EXPECT_FALSE(sway.window(appId).has_value()) << "a window on the compositor";
        EXPECT_TRUE(x.typeKeys(*onX, {"Escape"}));
        EXPECT_EQ(run.waitForExit(10s), std::optional<int>(0));
        EXPECT_EQ(run.ownComplaints(), "");
        EXPECT_TRUE(waitUntil(5s, [&] { return !x.hasWindow("WHIRL"); }));
    }
}

// Floating and resized by the compositor, while animating and at the prompt: the whole picture
// as the placement rule puts it (at a whole factor, or filling the largest 4:3 picture that
// fits), black around it.
TEST_F(WaylandTest, ResizedWindowKeepsTheWholePicture) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(look()) << problem;
    const auto startUp = std::make_unique<Screen>(*shown);
    const auto resized = [&](int width, int height, const Screen& expected, int rows) {
        const std::string size = std::to_string(width) + " x " + std::to_string(height);
        EXPECT_TRUE(sway.command("[app_id=" + appId + "] floating enable, resize set " + std::to_string(width) + " " +
                                 std::to_string(height)))
            << size;
        EXPECT_TRUE(waitUntil(5s,
                              [&] {
                                  const auto now = sway.window(appId);
                                  // The size asked for holds the compositor's frame too.
                                  return now && std::abs(now->content.width - width) <= 8 &&
                                         std::abs(now->content.height - height) <= 40 &&
                                         showsWhole(sway.grab(), now->content, expected, rows, problem);
                              }))
            << size << ": " << problem;
        EXPECT_TRUE(program.running()) << size;
    };
    for (auto [width, height] : {std::pair{900, 700}, {1500, 1000}, {660, 490}}) resized(width, height, *startUp, 6);
    ASSERT_NO_FATAL_FAILURE(openPrompt());
    const auto held = std::make_unique<Screen>(*shown);
    for (auto [width, height] : {std::pair{1300, 990}, {700, 600}}) resized(width, height, *held, textRows);
    ASSERT_TRUE(type({"-k", "Return"}));
    endWithEsc();
}

// The compositor's close ends the program as Esc does.
TEST_F(WaylandTest, ClosingTheWindowEndsWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(sway.command("[app_id=" + appId + "] kill"));
    EXPECT_EQ(program.waitForExit(10s), std::optional<int>(0));
    EXPECT_TRUE(waitUntil(5s, [&] { return !sway.window(appId).has_value(); })) << "the window stayed";
}

TEST_F(WaylandTest, SigtermEndsWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(launch());
    endWithSigterm();
}

// At the prompt the window sleeps until something comes; the signal is something.
TEST_F(WaylandTest, SigtermAtThePromptEndsWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openPrompt());
    endWithSigterm();
}

// Alt+Enter: the whole output, the picture in the middle of a black border; and back.
TEST_F(WaylandTest, AltEnterGoesFullScreenAndBack) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openPrompt());
    const WaylandWindow windowed = window;
    const auto picture = shown->pixels;

    ASSERT_TRUE(type({"-M", "alt", "-k", "Return", "-m", "alt"}));
    const Area output{0, 0, outputWidth, outputHeight};
    ASSERT_TRUE(waitUntil(5s, [&] {
        const auto now = sway.window(appId);
        return now && now->fullScreen && now->content == output;
    })) << "the window did not go full screen";
    const Area middle = pictureIn(output);
    std::string border;
    EXPECT_TRUE(waitUntil(5s,
                          [&] {
                              const Picture screen = sway.grab();
                              return surfaceOf(screen, middle, middle.width / screenWidth, *shown, problem) &&
                                     shown->pixels == picture && blackOutside(screen, middle, border);
                          }))
        << "full screen does not show the picture whole in the middle of a black border: " << problem << " " << border;

    ASSERT_TRUE(type({"-M", "alt", "-k", "Return", "-m", "alt"}));
    EXPECT_TRUE(waitUntil(5s, [&] {
        const auto now = sway.window(appId);
        return now && !now->fullScreen && now->content == windowed.content;
    })) << "the window did not come back to its size";
    EXPECT_TRUE(waitUntil(5s, [&] { return look() && shown->pixels == picture; }))
        << "the window no longer shows the picture: " << problem;
    ASSERT_TRUE(type({"-k", "Return"}));
    endWithEsc();
}

// The prompt's line editor takes its keys from the compositor as from an X server, and
// Ctrl+C there ends the program by its break exit, after one more key.
TEST_F(WaylandTest, ThePromptsEditingKeysAndItsBreak) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openPrompt());
    ASSERT_TRUE(type({"125", "-k", "Left", "-k", "Left", "-k", "BackSpace", "-k", "Insert", "9", "-k", "End", "-k",
                      "Home", "-k", "Delete", "-k", "End", "4"}));
    const Screen expected = reference(
        "key Space\ntext 125\nkey Left\nkey Left\nkey Backspace\nkey Insert\ntext 9\nkey End\nkey Home\nkey Delete\n"
        "key End\ntext 4\n");
    EXPECT_TRUE(waitUntil(5s, [&] { return look() && differingCells(*shown, expected, 8, 30).empty(); }))
        << "row 8 shows \"" << rowText(*shown, 8) << "\", the headless runner \"" << rowText(expected, 8)
        << "\"; cells " << differingCells(*shown, expected, 8, 30) << " differ";

    ASSERT_TRUE(type({"-M", "ctrl", "c", "-m", "ctrl"}));
    EXPECT_TRUE(waitUntil(5s, [&] { return look() && rowText(*shown, 8).find("*Break*") != std::string::npos; }))
        << "row 8: " << rowText(*shown, 8);
    EXPECT_FALSE(program.waitForExit(300ms).has_value()) << "ended before the key";
    ASSERT_TRUE(type({"x"}));
    EXPECT_EQ(program.waitForExit(10s), std::optional<int>(0));
}

// On Wayland the window itself repeats a held key, by the clock: the prompt's sleep must not
// outlast a held key. Backspace held for twice the compositor's repeat delay (600 ms) erases
// more than one digit.
TEST_F(WaylandTest, AKeyHeldAtThePromptRepeats) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openPrompt());
    ASSERT_TRUE(type({"1234"}));
    ASSERT_TRUE(waitUntil(5s, [&] { return look() && rowText(*shown, 8).starts_with("    New detail:? 1234"); }))
        << "row 8: " << rowText(*shown, 8) << " " << problem;
    ASSERT_TRUE(type({"-P", "BackSpace", "-s", "1200", "-p", "BackSpace"}));
    EXPECT_TRUE(waitUntil(5s, [&] { return look() && !rowText(*shown, 8).starts_with("    New detail:? 123"); }))
        << "row 8 after Backspace was held: " << rowText(*shown, 8) << " " << problem;
    ASSERT_TRUE(type({"-k", "Return"}));
    endWithEsc();
}

// At a fractional output scale (1.5, 1.25 of 1920 x 1080), where the compositor says how its
// outputs are scaled, the picture is drawn in device pixels and the rule works in them: in a
// window and full screen, grim's shot of the window holds palette colours only, and the start-up
// lines stand at scale 2 in device pixels, as the headless runner draws them. The window floats
// without a frame where its edges fall on whole device pixels: elsewhere this compositor, which
// rounds each edge, may show it one device pixel smaller or larger than its buffer.
struct OutputScale {
    const char* name;
    double scale;
    bool fullScreen;
    Area window{};  // floating, in logical pixels
};

void PrintTo(const OutputScale& scaled, std::ostream* out) { *out << scaled.name; }

class OutputScaleTest : public WaylandTest, public ::testing::WithParamInterface<OutputScale> {
protected:
    OutputScaleTest() { outputScale = GetParam().scale; }
};

TEST_P(OutputScaleTest, ThePictureStandsInDevicePixels) {
    const OutputScale& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        launch("", {}, c.fullScreen ? std::vector<std::string>{"--fullscreen"} : std::vector<std::string>{}, false));
    if (c.fullScreen) {
        ASSERT_TRUE(waitUntil(5s, [&] {
            const auto now = sway.window(appId);
            return now && now->fullScreen && inDevicePixels(now->content, c.scale) == Area{0, 0, 1920, 1080};
        })) << "the window did not start in full screen";
    } else {
        const Area& at = c.window;
        ASSERT_TRUE(sway.command("[app_id=" + appId + "] border none, floating enable, resize set " +
                                 std::to_string(at.width) + " " + std::to_string(at.height) + ", move position " +
                                 std::to_string(at.x) + " " + std::to_string(at.y)));
        ASSERT_TRUE(waitUntil(5s, [&] {
            const auto now = sway.window(appId);
            return now && now->content == at;
        })) << "the window did not float where asked";
    }
    // The start-up lines at once, before the chain reaches them.
    ASSERT_TRUE(waitUntil(5s, [&] { return look() && showsHub(*shown); })) << problem;
    const Area content = inDevicePixels(window.content, c.scale);
    const Area picture = pictureIn(window.content, c.scale);
    EXPECT_EQ(picture.width, 2 * screenWidth)
        << "the window's " << content.width << " x " << content.height << " device pixels";
    const Picture shot = sway.grab();
    ASSERT_EQ(shot.width, outputWidth) << "grim's shot is not in device pixels";
    EXPECT_TRUE(paletteOnly(cut(shot, content), problem)) << problem;
    ASSERT_TRUE(surfaceOf(shot, picture, 2, *shown, problem)) << problem;
    EXPECT_EQ(textPixelsUnlike(*shown, reference("frames 1\n")), 0)
        << "text pixels differ from the headless runner's first frame";
    EXPECT_TRUE(sharesPictureMemory(program.pid())) << "the picture does not go through shared memory";
    endWithEsc();
}

INSTANTIATE_TEST_SUITE_P(FractionalScales, OutputScaleTest,
                         ::testing::Values(OutputScale{"Window1_5", 1.5, false, {100, 20, 1000, 680}},
                                           OutputScale{"Window1_25", 1.25, false, {256, 48, 1024, 768}},
                                           OutputScale{"FullScreen1_5", 1.5, true},
                                           OutputScale{"FullScreen1_25", 1.25, true}),
                         [](const ::testing::TestParamInfo<OutputScale>& tested) {
                             return std::string(tested.param.name);
                         });

// The compositor goes away under the window: one line saying so, and exit status 1.
TEST_F(WaylandTest, LosingTheCompositorEndsWithStatusOneAndOneLine) {
    ASSERT_NO_FATAL_FAILURE(launch());
    expectNoComplaints = false;
    sway.crash();
    EXPECT_EQ(program.waitForExit(10s), std::optional<int>(1));
    const std::string complaints = program.ownComplaints();
    EXPECT_EQ(std::count(complaints.begin(), complaints.end(), '\n'), 1) << complaints;
    EXPECT_TRUE(complaints.starts_with("whirl: lost the display")) << complaints;
}

// Waiting for redirected input that never comes, the program still sees its window: the
// compositor's close ends the run as Esc does, and the compositor's end ends it with status 1.
TEST_F(WaylandTest, ClosingOrLosingTheCompositorEndsAWaitForIdleInput) {
    enum class Loss { windowClosed, compositorCrashed };
    struct Case {
        const char* name;
        Loss loss;
        int status;
    };
    for (const Case& c : {Case{"the window closed", Loss::windowClosed, 0},
                          Case{"the compositor crashed", Loss::compositorCrashed, 1}}) {
        SCOPED_TRACE(c.name);
        // The compositor's loss comes last: the case before ends with the compositor still there.
        ProgramRun idle;
        ProgramRun::Environment environment;
        sway.prepare(idle, environment);
        std::string reason;
        ASSERT_TRUE(idle.start("", reason, ProgramRun::StartedFrom::idlePipe, environment)) << reason;
        ASSERT_TRUE(sway.waitForWindow(appId, 20s).has_value()) << idle.ownComplaints();
        ASSERT_TRUE(waitUntil(10s, [&] { return idle.log().find("begin") != std::string::npos; })) << idle.log();
        EXPECT_FALSE(idle.waitForExit(500ms).has_value()) << "ended without any input";
        if (c.loss == Loss::windowClosed)
            ASSERT_TRUE(sway.command("[app_id=" + appId + "] kill"));
        else
            sway.crash();
        EXPECT_EQ(idle.waitForExit(10s), std::optional<int>(c.status)) << idle.ownComplaints();
    }
}

}  // namespace
}  // namespace whirl::e2e
