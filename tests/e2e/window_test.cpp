// The real program in a real window on a virtual X server: typed at with a keyboard and looked
// at on the screen, as a person would, and compared with the headless runner's pictures.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "platform/host/picture_fit.h"
#include "program_run.h"
#include "screen_reading.h"
#include "surfaces.h"
#include "waiting.h"
#include "x_desktop.h"

namespace whirl::e2e {
namespace {

using namespace std::chrono_literals;
using whirl::readback::rowText;
using whirl::readback::wholeRow;

constexpr int desktopWidth = 1920, desktopHeight = 1080;
const std::set<std::uint8_t> textColours{0, 15};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!display.start(screenWide, screenHigh, reason))
            GTEST_SKIP() << "The window tests are skipped: no virtual X server could start (" << reason << ").";
    }

    // Starts the program and waits until its window shows the start-up picture.
    void launch(bool withWindowManager = false, ProgramRun::StartedFrom from = ProgramRun::StartedFrom::terminal,
                const ProgramRun::Environment& environment = {}, const std::vector<std::string>& arguments = {}) {
        std::string reason;
        if (withWindowManager) {
            ASSERT_TRUE(manager.start(display.name(), reason)) << reason;
        }
        ASSERT_TRUE(program.start(display.name(), reason, from, environment, arguments)) << reason;
        const auto found = display.waitForWindow("WHIRL", 20s);
        ASSERT_TRUE(found.has_value()) << "no window named WHIRL within 20 s"
                                       << (program.running() ? "" : ", the program ended") << "\n"
                                       << program.ownComplaints();
        window = *found;
        const auto has = [&](const char* argument) {
            return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
        };
        scales = has("--whole-scale") ? PictureScales::wholeOnly : PictureScales::fitting;
        if (has("--fullscreen")) {
            const Area wholeScreen{0, 0, screenWide, screenHigh};
            ASSERT_TRUE(waitUntil(5s, [&] { return display.areaOf(window) == wholeScreen; }))
                << "the window did not start in full screen";
        } else {
            const auto area = display.areaOf(window);
            ASSERT_TRUE(area.has_value());
            windowArea = *area;
            // The largest whole factor that fits the desktop, which has no panels here.
            factor = std::min(screenWide / screenWidth, screenHigh / screenHeight);
            ASSERT_EQ(windowArea.width, screenWidth * factor);
            ASSERT_EQ(windowArea.height, screenHeight * factor);
        }
        ASSERT_TRUE(waitUntil(10s, [&] { return look() && showsHub(*shown); }))
            << "the window never showed the hub circle: " << problem;
    }

    // Reads what the window shows, where the rule places it, into `shown`; false with the reason
    // in `problem`.
    bool look() {
        const auto area = display.areaOf(window);
        if (!area) {
            problem = "the window is gone";
            return false;
        }
        const WindowArea at = placePicture(area->width, area->height, scales);
        return surfaceOf(display.grab(), {area->x + at.x, area->y + at.y, at.width, at.height}, *shown, problem);
    }

    Screen reference(const std::string& script) {
        Screen surface;
        EXPECT_TRUE(captureSurface(script, surface, problem)) << problem;
        return surface;
    }

    bool type(const std::vector<std::string>& keys) { return display.typeKeys(window, keys); }

    // Gives the window a new size as a tiling window manager would, whatever its minimum.
    bool resizeTo(int width, int height) {
        display.resize(window, width, height);
        return waitUntil(5s, [&] {
            const auto area = display.areaOf(window);
            return area && area->width == width && area->height == height;
        });
    }

    // Whether the window soon shows the surface whole at its present size (the rows above `rows`).
    bool showsWholeSoon(const Screen& expected, int rows) {
        return waitUntil(5s, [&] {
            const auto area = display.areaOf(window);
            if (!area) problem = "the window is gone";
            return area && showsWhole(display.grab(), *area, expected, rows, problem);
        });
    }

    // Resizes the window below its minimum and back, while animating and at the prompt; the
    // picture stays whole, its lines connected, and the program keeps running.
    void resizeWhileAnimatingAndAtThePrompt() {
        const std::vector<std::pair<int, int>> sizes{
            {800, 400}, {639, 480}, {333, 222}, {320, 240},
            {100, 100}, {100, 60},  {1, 1},     {windowArea.width, windowArea.height}};
        ASSERT_TRUE(look()) << problem;
        // The start-up lines stay while the chain turns below them.
        const auto startUp = std::make_unique<Screen>(*shown);
        for (auto [width, height] : sizes) {
            ASSERT_TRUE(resizeTo(width, height)) << "the window did not take " << width << " x " << height;
            EXPECT_TRUE(showsWholeSoon(*startUp, 6)) << "animating: " << problem;
            ASSERT_TRUE(program.running()) << "ended at " << width << " x " << height;
        }
        EXPECT_TRUE(keepsChanging(5s)) << "the animation stopped";

        ASSERT_TRUE(type({"space"}));
        ASSERT_TRUE(waitUntil(5s, [&] { return look() && rowText(*shown, 8).starts_with("    New detail:? "); }));
        const auto held = std::make_unique<Screen>(*shown);
        for (auto [width, height] : sizes) {
            ASSERT_TRUE(resizeTo(width, height)) << "the window did not take " << width << " x " << height;
            EXPECT_TRUE(showsWholeSoon(*held, textRows)) << "at the prompt: " << problem;
            const auto area = display.areaOf(window);
            ASSERT_TRUE(area.has_value());
            EXPECT_TRUE(keepsLinesConnected(display.grab(), *area, *held, problem))
                << width << " x " << height << ": " << problem;
            ASSERT_TRUE(program.running()) << "ended at " << width << " x " << height;
        }
        ASSERT_TRUE(type({"Return"}));
        endWithEsc();
    }

    // Alt+Enter: the whole picture in the middle of the screen where given, black around it; and
    // back: the window where it was, showing what it showed.
    void fullScreenAndBack(const Area& picture) {
        // At the prompt the picture stands still and can be compared across the switches.
        ASSERT_TRUE(type({"space"}));
        ASSERT_TRUE(waitUntil(5s, [&] { return look() && rowText(*shown, 8).starts_with("    New detail:? "); }));
        const auto windowed = shown->pixels;

        ASSERT_TRUE(type({"alt+Return"}));
        const Area wholeScreen{0, 0, screenWide, screenHigh};
        ASSERT_TRUE(waitUntil(5s, [&] { return display.areaOf(window) == wholeScreen; }))
            << "the window did not cover the screen";
        std::string border;
        const bool whole = waitUntil(5s, [&] {
            const Picture screen = display.grab();
            return surfaceOf(screen, picture, *shown, problem) && shown->pixels == windowed &&
                   blackOutside(screen, picture, border);
        });
        EXPECT_TRUE(whole) << "full screen does not show the picture whole at " << picture.width << " x "
                           << picture.height << " in the middle of a black border: " << problem << " " << border;

        ASSERT_TRUE(type({"alt+Return"}));
        EXPECT_TRUE(waitUntil(5s, [&] { return display.areaOf(window) == windowArea; }))
            << "the window did not return to its place and size";
        EXPECT_TRUE(waitUntil(5s, [&] { return look() && shown->pixels == windowed; }))
            << "the window no longer shows the picture: " << problem;
        ASSERT_TRUE(type({"Return"}));
        endWithEsc();
    }

    // Whether the picture changes within the limit (the animation runs).
    bool keepsChanging(std::chrono::milliseconds limit) {
        if (!look()) return false;
        const auto before = shown->pixels;
        return waitUntil(limit, [&] { return look() && shown->pixels != before; });
    }

    void endWithEsc() {
        ASSERT_TRUE(type({"Escape"}));
        EXPECT_EQ(program.waitForExit(10s), std::optional<int>(0));
    }

    // Space: the picture stands still at the prompt, whose rows are the headless runner's; Enter
    // takes the typed value and the animation goes on; the next prompt shows the new value.
    void spaceHoldsThePictureAndThePromptTakesANewValue(const ProgramRun::Environment& environment) {
        ASSERT_NO_FATAL_FAILURE(launch(false, ProgramRun::StartedFrom::terminal, environment));
        ASSERT_TRUE(type({"space"}));
        ASSERT_TRUE(waitUntil(5s, [&] { return look() && rowText(*shown, 8).starts_with("    New detail:? "); }))
            << "no prompt on row 8: " << rowText(*shown, 8);
        const auto held = shown->pixels;
        std::this_thread::sleep_for(600ms);
        ASSERT_TRUE(look()) << problem;
        EXPECT_TRUE(shown->pixels == held) << "the picture changed while the prompt waits";

        const Screen expected = reference("key Space\n");
        EXPECT_EQ(rowText(*shown, 7).substr(0, 20), "Current detail: 150 ");
        EXPECT_EQ((differingCells(*shown, expected, 7, 20)), "") << "cells of row 7 unlike the headless runner's";
        EXPECT_EQ((differingCells(*shown, expected, 8, 17)), "") << "cells of row 8 unlike the headless runner's";
        // The full block cursor inverts its whole cell with colour 15: black shows as 15, the
        // start-up chain's colours 1, 4 and 5 (should it pass there) as 14, 11 and 10.
        int notInverted = 0;
        for (std::uint8_t pixel : cellPixels(*shown, 8, 18))
            notInverted += pixel != 15 && pixel != 14 && pixel != 11 && pixel != 10;
        EXPECT_EQ(notInverted, 0) << "the cursor cell in column 18 is not a full block";

        ASSERT_TRUE(type({"3", "0", "0", "Return"}));
        EXPECT_TRUE(keepsChanging(5s)) << "the animation did not resume after Enter";
        ASSERT_TRUE(look()) << problem;
        EXPECT_FALSE(rowText(*shown, 8).starts_with("    New detail:")) << "the dialogue was not cleared";

        ASSERT_TRUE(type({"space"}));
        ASSERT_TRUE(waitUntil(5s, [&] { return look() && rowText(*shown, 2).starts_with("    New detail:? "); }))
            << "no prompt on row 2: " << rowText(*shown, 2);
        EXPECT_EQ(rowText(*shown, 1).substr(0, 20), "Current detail: 300 ");
        const Screen again = reference("key Space\ntext 300\nkey Enter\nframes 2\nkey Space\n");
        EXPECT_EQ((differingCells(*shown, again, 1, 20)), "");
        EXPECT_EQ((differingCells(*shown, again, 2, 17)), "");
        ASSERT_TRUE(type({"Return"}));
        endWithEsc();
    }

    // Tab: the chain cleared, one trace point a frame in one colour from the top, none removed.
    void tabClearsTheChainAndTracesFromTheTop(const ProgramRun::Environment& environment) {
        ASSERT_NO_FATAL_FAILURE(launch(false, ProgramRun::StartedFrom::terminal, environment));
        ASSERT_TRUE(type({"Tab"}));
        // One point a frame, in the new base colour, one row further down every 15 frames.
        const auto tracePoints = [&](std::set<std::pair<int, int>>& points, std::set<int>& colours, int& lowest) {
            points.clear();
            colours.clear();
            lowest = -1;
            for (int y = 0; y < screenHeight; ++y)
                for (int x = 0; x < screenWidth; ++x)
                    if (shown->pixel(x, y) != 0) {
                        points.insert({x, y});
                        colours.insert(shown->pixel(x, y));
                        lowest = y;
                    }
        };
        std::set<std::pair<int, int>> early, later;
        std::set<int> colours;
        int lowest = -1;
        ASSERT_TRUE(waitUntil(5s, [&] {
            if (!look()) return false;
            tracePoints(early, colours, lowest);
            return !early.empty() && !showsHub(*shown);
        })) << "no trace point on a cleared screen";
        EXPECT_EQ(colours.size(), 1u) << "the trace is not in one colour";
        EXPECT_LT(lowest, 16) << "the trace does not start at the top";
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(look()) << problem;
        tracePoints(later, colours, lowest);
        EXPECT_EQ(colours.size(), 1u);
        EXPECT_LT(lowest, 32) << "points below the first band after a few seconds";
        EXPECT_TRUE(std::includes(later.begin(), later.end(), early.begin(), early.end()))
            << "earlier trace points were removed";
        EXPECT_GT(later.size(), early.size()) << "the trace does not go on";
        endWithEsc();
    }

    void TearDown() override {
        if (program.pid() > 0) {
            EXPECT_EQ(program.ownComplaints(), "");
        }
    }

    int screenWide = desktopWidth, screenHigh = desktopHeight;
    PictureScales scales = PictureScales::fitting;
    VirtualDisplay display;
    TinyWindowManager manager;
    ProgramRun program;
    WindowId window = 0;
    Area windowArea;
    int factor = 1;
    std::unique_ptr<Screen> shown = std::make_unique<Screen>();
    std::string problem;
};

TEST_F(WindowTest, StartUpShowsTheInstructionsAndTheHub) {
    ASSERT_NO_FATAL_FAILURE(launch());
    // Taken at once, before the chain, which twists a little every frame, reaches the text.
    ASSERT_TRUE(look()) << problem;
    const Screen expected = reference("frames 1\n");
    const char* instructions[] = {"Press [Esc] to exit",
                                  "Press [Enter] to change",
                                  "Press [Space] to set detail",
                                  "Press [Tab] to set mode",
                                  "",
                                  "Press [Enter] now to begin"};
    for (int row = 1; row <= 6; ++row) EXPECT_EQ(rowText(expected, row), wholeRow(instructions[row - 1]));
    // Where the two pictures differ, one of them shows the chain, never only text.
    int unexplained = 0;
    std::string first;
    for (int y = 0; y < 6 * cellHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            const std::uint8_t a = shown->pixel(x, y), b = expected.pixel(x, y);
            if (a != b && textColours.contains(a) && textColours.contains(b) && unexplained++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    EXPECT_EQ(unexplained, 0) << "text pixels differ from the headless runner's first frame, first at " << first;
    EXPECT_TRUE(showsHub(*shown));
    EXPECT_TRUE(keepsChanging(5s)) << "the start-up pattern does not animate";
    endWithEsc();
}

// As a desktop launcher starts it: no terminal, /dev/null as input, a log as output. It runs as
// from a terminal: the start-up lines in the window, nothing in the log, Esc ends it. The task
// bar finds the program's own icon on the window, bright on black.
TEST_F(WindowTest, StartedFromADesktopLauncherShowsTheStartUpLinesAndEndsAtEsc) {
    ASSERT_NO_FATAL_FAILURE(launch(false, ProgramRun::StartedFrom::desktopLauncher));
    const std::vector<unsigned long> icon = display.cardinalsOf(window, "_NET_WM_ICON");
    ASSERT_GE(icon.size(), 2u) << "the window has no _NET_WM_ICON";
    EXPECT_EQ(icon[0], 48u);
    EXPECT_EQ(icon[1], 48u);
    ASSERT_EQ(icon.size(), 2 + icon[0] * icon[1]);
    // Each item is 0xAARRGGBB; a transparent pixel is as unlit as a black one.
    long lit = 0, grey = 0;
    for (std::size_t i = 2; i < icon.size(); ++i) {
        const unsigned long alpha = icon[i] >> 24 & 0xFF, red = icon[i] >> 16 & 0xFF, green = icon[i] >> 8 & 0xFF,
                            blue = icon[i] & 0xFF;
        const auto value = static_cast<long>((299 * red + 587 * green + 114 * blue) / 1000);
        if (alpha != 0 && value > 0) {
            ++lit;
            grey += value;
        }
    }
    ASSERT_GT(lit, 0) << "the window's icon is black";
    EXPECT_GE(grey / lit, 100) << "the window's icon is too dark";
    ASSERT_TRUE(look()) << problem;
    EXPECT_EQ(rowText(*shown, 1), wholeRow("Press [Esc] to exit"));
    EXPECT_EQ(rowText(*shown, 6), wholeRow("Press [Enter] now to begin"));
    EXPECT_TRUE(keepsChanging(5s)) << "the start-up pattern does not animate";
    endWithEsc();
    EXPECT_EQ(program.log(), "");
}

TEST_F(WindowTest, SpaceHoldsThePictureAndTheDetailPromptTakesANewValue) {
    spaceHoldsThePictureAndThePromptTakesANewValue({});
}

// Through the renderer, where OpenGL is at hand (otherwise the same as above): each picture goes
// into the texture only where the surface changed, a cell or a few of them as keys are typed.
TEST_F(WindowTest, SpaceHoldsThePictureAndTheDetailPromptTakesANewValueThroughOpenGl) {
    spaceHoldsThePictureAndThePromptTakesANewValue({{"SDL_RENDER_DRIVER", "opengl"}});
}

TEST_F(WindowTest, TabClearsTheChainAndTheTraceStartsAtTheTop) { tabClearsTheChainAndTracesFromTheTop({}); }

// Through the renderer: a cleared screen, then one point a picture, each a texture update of its own.
TEST_F(WindowTest, TabClearsTheChainAndTheTraceStartsAtTheTopThroughOpenGl) {
    tabClearsTheChainAndTracesFromTheTop({{"SDL_RENDER_DRIVER", "opengl"}});
}

TEST_F(WindowTest, EscClosesTheWindowAndEndsWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(type({"Escape"}));
    EXPECT_EQ(program.waitForExit(10s), std::optional<int>(0));
    EXPECT_TRUE(waitUntil(5s, [&] { return !display.hasWindow("WHIRL"); })) << "the window stayed";
}

TEST_F(WindowTest, InterruptIsIgnoredAndClosingTheWindowEndsWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(launch());
    kill(program.pid(), SIGINT);
    ASSERT_TRUE(type({"ctrl+c"}));
    EXPECT_FALSE(program.waitForExit(500ms).has_value()) << "SIGINT or Ctrl+C ended the program";
    EXPECT_TRUE(keepsChanging(5s)) << "the animation stopped";
    display.askToClose(window);
    EXPECT_EQ(program.waitForExit(10s), std::optional<int>(0));
    EXPECT_TRUE(waitUntil(5s, [&] { return !display.hasWindow("WHIRL"); })) << "the window stayed";
}

// 1920 x 1080 keeps the whole factor of 2.
TEST_F(WindowTest, AltEnterShowsTheWholePictureFullScreenWithABlackBorderAndBack) {
    ASSERT_NO_FATAL_FAILURE(launch(true));
    fullScreenAndBack({320, 60, 1280, 960});
}

// Nobody answers the request for full screen: the window covers the screen itself.
TEST_F(WindowTest, AltEnterWithoutAWindowManagerCoversTheScreenAndGoesBack) {
    ASSERT_NO_FATAL_FAILURE(launch());
    fullScreenAndBack({320, 60, 1280, 960});
}

// Where the picture stands on screens and in windows of several sizes: at the largest whole
// factor where it fills three quarters of the largest 4:3 picture that fits, else filling that
// picture in blocks of whole pixels; whole factors only when asked. Read back at the prompt, it
// is the picture that the first window showed (or, started in full screen, that the window
// shows after Alt+Enter), in palette colours only, black around it.
struct Placing {
    const char* name;
    int screenWidth, screenHeight;
    // by Alt+Enter, or from the start with --fullscreen; else the window is resized to the size
    // below (the first window, 1280 x 960 in the middle of a screen 2560 wide, then still lies on
    // the screen)
    bool fullScreen;
    int windowWidth, windowHeight;
    Area picture;  // in the window
    std::vector<std::string> arguments{};
    ProgramRun::Environment environment{};
    bool withWindowManager = false;
};

void PrintTo(const Placing& placing, std::ostream* out) { *out << placing.name; }

class PlacingTest : public WindowTest, public ::testing::WithParamInterface<Placing> {
protected:
    PlacingTest() {
        screenWide = GetParam().screenWidth;
        screenHigh = GetParam().screenHeight;
    }
};

TEST_P(PlacingTest, ThePictureFillsTheLargestShapeOrStaysAtAWholeFactor) {
    const Placing& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(launch(c.withWindowManager, ProgramRun::StartedFrom::terminal, c.environment, c.arguments));
    ASSERT_TRUE(type({"space"}));
    ASSERT_TRUE(waitUntil(5s, [&] { return look() && rowText(*shown, 8).starts_with("    New detail:? "); }));
    const bool fromTheStart = std::find(c.arguments.begin(), c.arguments.end(), "--fullscreen") != c.arguments.end();
    std::string border;
    // The picture as the case places it, the same as the other one.
    const auto inPlace = [&](const std::array<std::uint8_t, screenWidth * screenHeight>& other) {
        const auto area = display.areaOf(window);
        if (!area) return false;
        const Picture inWindow = cut(display.grab(), *area);
        return surfaceOf(inWindow, c.picture, *shown, problem) && shown->pixels == other &&
               blackOutside(inWindow, c.picture, border);
    };
    const auto before = shown->pixels;
    const auto placed = [&] { return waitUntil(5s, [&] { return inPlace(before); }); };
    const std::string where = "the picture does not stand at (" + std::to_string(c.picture.x) + ", " +
                              std::to_string(c.picture.y) + "), " + std::to_string(c.picture.width) + " x " +
                              std::to_string(c.picture.height) + ", black around it: ";
    if (fromTheStart) {
        EXPECT_TRUE(placed()) << where << problem << " " << border;
        ASSERT_TRUE(type({"alt+Return"}));
        ASSERT_TRUE(waitUntil(5s, [&] {
            return display.areaOf(window) != Area{0, 0, screenWide, screenHigh};
        })) << "the window stayed in full screen";
        EXPECT_TRUE(waitUntil(5s, [&] { return look() && shown->pixels == before; }))
            << "the window does not show what full screen showed: " << problem;
    } else {
        if (c.fullScreen) {
            ASSERT_TRUE(type({"alt+Return"}));
            const Area wholeScreen{0, 0, screenWide, screenHigh};
            ASSERT_TRUE(waitUntil(5s, [&] { return display.areaOf(window) == wholeScreen; }))
                << "the window did not cover the screen";
        } else {
            ASSERT_TRUE(resizeTo(c.windowWidth, c.windowHeight));
        }
        EXPECT_TRUE(placed()) << where << problem << " " << border;
    }
    ASSERT_TRUE(type({"Return"}));
    endWithEsc();
}

INSTANTIATE_TEST_SUITE_P(
    ScreensAndWindows, PlacingTest,
    ::testing::Values(
        Placing{"FullScreen1366x768FillsItsHeight", 1366, 768, true, 0, 0, {171, 0, 1024, 768}},
        Placing{"FullScreen1366x768WithAWindowManager", 1366, 768, true, 0, 0, {171, 0, 1024, 768}, {}, {}, true},
        Placing{"FullScreen1366x768AtWholeScalesOnly", 1366, 768, true, 0, 0, {363, 144, 640, 480}, {"--whole-scale"}},
        Placing{"FullScreen1366x768FromTheStart", 1366, 768, true, 0, 0, {171, 0, 1024, 768}, {"--fullscreen"}},
        Placing{"FullScreen1920x1080FromTheStartWithAWindowManager",
                1920,
                1080,
                true,
                0,
                0,
                {320, 60, 1280, 960},
                {"--fullscreen"},
                {},
                true},
        Placing{"Window1700x700FillsItsHeight", 2560, 1080, false, 1700, 700, {383, 0, 933, 700}},
        Placing{"Window1700x700FillsItsHeightThroughOpenGl",
                2560,
                1080,
                false,
                1700,
                700,
                {383, 0, 933, 700},
                {},
                {{"SDL_RENDER_DRIVER", "opengl"}}},
        Placing{
            "Window1700x700AtWholeScalesOnly", 2560, 1080, false, 1700, 700, {530, 110, 640, 480}, {"--whole-scale"}},
        Placing{"Window1280x960StaysAtFactorTwo", 1920, 1080, false, 1280, 960, {0, 0, 1280, 960}}),
    [](const ::testing::TestParamInfo<Placing>& tested) { return std::string(tested.param.name); });

TEST_F(WindowTest, AnySizeShowsTheWholePicture) {
    ASSERT_NO_FATAL_FAILURE(launch());
    resizeWhileAnimatingAndAtThePrompt();
}

// Through the renderer, where OpenGL is at hand (otherwise the same as above): enlarged by the
// renderer, scaled down by the same scaler as the window's image.
TEST_F(WindowTest, AnySizeShowsTheWholePictureThroughOpenGl) {
    ASSERT_NO_FATAL_FAILURE(launch(false, ProgramRun::StartedFrom::terminal, {{"SDL_RENDER_DRIVER", "opengl"}}));
    resizeWhileAnimatingAndAtThePrompt();
}

// Half a minute (WHIRL_STRESS_SECONDS) of what a restless user and window manager do while keys
// are typed: sizes at random, below the minimum too; full screen on and off, by Alt+Enter and by
// the window manager; minimising and restoring; the focus elsewhere and back. The program keeps
// running and still ends at Esc with status 0.
TEST_F(WindowTest, SurvivesResizesFullScreenMinimisingAndFocusChangesWhileKeysAreTyped) {
    const char* given = std::getenv("WHIRL_STRESS_SECONDS");
    const int seconds = given != nullptr ? std::max(1, std::atoi(given)) : 30;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_NO_FATAL_FAILURE(launch(true));

    // Everything but the keys that end the program (Esc; Ctrl+C at the prompt).
    const std::vector<std::string> keys{"Return", "space",  "Tab",    "1",         "2",      "5",         "0",
                                        "9",      "a",      "minus",  "BackSpace", "Left",   "Right",     "Home",
                                        "End",    "Delete", "Insert", "F1",        "ctrl+t", "alt+Return"};
    std::atomic<bool> typing{true};
    std::thread typist([&] {
        std::mt19937 random(seed + 1);
        while (typing) {
            std::vector<std::string> batch;
            for (int i = 0; i < 8; ++i) batch.push_back(keys[random() % keys.size()]);
            display.typeKeys(batch);
        }
    });

    std::mt19937 random(seed);
    const auto between = [&](int low, int high) { return low + static_cast<int>(random() % (high - low + 1)); };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int actions = 0;
    while (std::chrono::steady_clock::now() < end && program.running()) {
        switch (between(0, 5)) {
            case 0: display.resize(window, between(1, desktopWidth), between(1, desktopHeight)); break;
            case 1: display.resize(window, between(1, screenWidth), between(1, screenHeight)); break;
            case 2: display.askForFullScreen(window); break;
            case 3:
                display.minimise(window);
                std::this_thread::sleep_for(std::chrono::milliseconds(between(10, 300)));
                display.restore(window);
                break;
            case 4:
                display.focusElsewhere();
                std::this_thread::sleep_for(std::chrono::milliseconds(between(10, 300)));
                display.focus(window);
                break;
            default: display.resize(window, windowArea.width, windowArea.height); break;
        }
        ++actions;
        std::this_thread::sleep_for(std::chrono::milliseconds(between(5, 200)));
    }
    typing = false;
    typist.join();
    ASSERT_TRUE(program.running()) << "the program ended after " << actions << " actions:\n" << program.ownComplaints();

    // Esc ends the program, or, at the prompt, erases the line; Enter then leaves the prompt.
    display.restore(window);
    std::optional<int> status;
    for (int attempt = 0; attempt < 5 && !status; ++attempt) {
        ASSERT_TRUE(type({"Escape"}));
        status = program.waitForExit(2s);
        if (!status) {
            ASSERT_TRUE(type({"Return"}));
        }
    }
    EXPECT_EQ(status, std::optional<int>(0)) << "after " << actions << " actions";
}

// Waiting for redirected input that never comes, the program still sees its window: closing it
// ends the run as Esc does, and a lost display ends it at once, as it does while it animates
// (the window system's library reports it and ends the process with status 1).
TEST(IdleInput, ClosingTheWindowOrLosingTheDisplayEndsTheWait) {
    enum class Loss { windowClosed, displayKilled };
    struct Case {
        const char* name;
        Loss loss;
        int status;
    };
    for (const Case& c :
         {Case{"the window closed", Loss::windowClosed, 0}, Case{"the display killed", Loss::displayKilled, 1}}) {
        SCOPED_TRACE(c.name);
        VirtualDisplay display;
        std::string reason;
        if (!display.start(desktopWidth, desktopHeight, reason))
            GTEST_SKIP() << "The window tests are skipped: no virtual X server could start (" << reason << ").";
        ProgramRun program;
        ASSERT_TRUE(program.start(display.name(), reason, ProgramRun::StartedFrom::idlePipe)) << reason;
        const auto window = display.waitForWindow("WHIRL", 20s);
        ASSERT_TRUE(window.has_value()) << program.ownComplaints();
        // The start-up lines are written before the first wait for a key.
        ASSERT_TRUE(waitUntil(10s, [&] { return program.log().find("begin") != std::string::npos; })) << program.log();
        EXPECT_FALSE(program.waitForExit(500ms).has_value()) << "ended without any input";
        if (c.loss == Loss::windowClosed)
            display.askToClose(*window);
        else
            display.killServer();
        EXPECT_EQ(program.waitForExit(10s), std::optional<int>(c.status)) << program.ownComplaints();
    }
}

// The first window takes the largest whole factor at which it and the frame that the window
// manager puts around it fit the desktop's usable area, in the middle of it.
TEST(FirstWindow, FitsTheUsableAreaWithItsFrame) {
    struct Case {
        int desktopWidth, desktopHeight;
        Decorations frame;  // with the usable area, which leaves out the panels
        int factor;
    };
    // A title bar of 40 pixels: at 1280 x 1024 twice the picture and its frame leave no room for
    // a panel of 30.
    for (const Case& c : {Case{1280, 1024, {40, 0, 0, 0, Area{0, 0, 1280, 994}}, 1},
                          Case{1280, 1024, {40, 0, 0, 0, Area{0, 0, 1280, 1024}}, 2},
                          Case{1920, 1080, {40, 4, 4, 4, Area{0, 30, 1920, 1050}}, 2}}) {
        const Decorations& frame = c.frame;
        const Area usable = *frame.usableArea;
        const std::string name = std::to_string(c.desktopWidth) + " x " + std::to_string(c.desktopHeight) +
                                 " with a usable height of " + std::to_string(usable.height);
        VirtualDisplay display;
        std::string reason;
        if (!display.start(c.desktopWidth, c.desktopHeight, reason))
            GTEST_SKIP() << "The window tests are skipped: no virtual X server could start (" << reason << ").";
        TinyWindowManager manager;
        ASSERT_TRUE(manager.start(display.name(), reason, frame)) << reason;
        ProgramRun program;
        ASSERT_TRUE(program.start(display.name(), reason)) << reason;
        const auto window = display.waitForWindow("WHIRL", 20s);
        ASSERT_TRUE(window.has_value()) << name << ": no window";
        // Placed once more when the window manager tells the frame: wait for the last place.
        const int width = screenWidth * c.factor, height = screenHeight * c.factor;
        Area framed;
        const auto placed = [&] {
            const auto area = display.areaOf(*window);
            if (!area) return false;
            framed = {area->x - frame.left, area->y - frame.top, area->width + frame.left + frame.right,
                      area->height + frame.top + frame.bottom};
            const int above = framed.y - usable.y, below = usable.y + usable.height - framed.y - framed.height;
            const int before = framed.x - usable.x, after = usable.x + usable.width - framed.x - framed.width;
            return area->width == width && area->height == height && above >= 0 && below >= 0 && before >= 0 &&
                   after >= 0 && std::abs(above - below) <= 1 && std::abs(before - after) <= 1;
        };
        EXPECT_TRUE(waitUntil(5s, placed))
            << name << ": the window and its frame stand at (" << framed.x << ", " << framed.y << "), " << framed.width
            << " x " << framed.height << ", not in the middle of the usable area at " << width << " x " << height;
        EXPECT_TRUE(display.typeKeys(*window, {"Escape"}));
        EXPECT_EQ(program.waitForExit(10s), std::optional<int>(0)) << name;
        EXPECT_EQ(program.ownComplaints(), "") << name;
    }
}

}  // namespace
}  // namespace whirl::e2e
