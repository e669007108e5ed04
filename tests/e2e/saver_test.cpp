// The screensaver on a virtual X server: drawing into windows made here with Xlib, into the
// window a daemon names in the environment and into the root window, read back from the screen;
// its endings; and its frames against the headless runner's for the same clock.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "platform/x11/saver_window.h"
#include "programs/whirl-saver/saver_body.h"
#include "saver_run.h"
#include "screen_reading.h"
#include "services/lifecycle.h"
#include "services/services.h"
#include "surfaces.h"
#include "waiting.h"
#include "x_desktop.h"

// Last: Xlib defines names such as KeyPress as macros, which the program's own headers use.
#include <X11/Xlib.h>

namespace whirl::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int desktopWidth = 1280, desktopHeight = 1024;
constexpr std::uint32_t blue = 0x0000AA;  // colour 1, the hub circle's

std::string hexId(WindowId window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

// Scaled down, the circle is a few window pixels of colour 1 around the picture's centre.
bool showsSmallHub(const Picture& picture, Area area) {
    const int cx = area.x + area.width / 2, cy = area.y + area.height / 2;
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x)
            if (picture.at(x, y) == blue) return true;
    return false;
}

// Whether the surface shows any of the program's instruction lines, or any row of text at all.
std::string textShown(const Screen& surface) {
    for (int row = 1; row <= textRows; ++row) {
        const std::string text = readback::rowText(surface, row);
        if (text.find("Press") != std::string::npos || text.find("detail") != std::string::npos) return text;
    }
    return "";
}

class SaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!startDisplay(reason))
            GTEST_SKIP() << "The screensaver tests are skipped: no virtual X server could start (" << reason << ").";
        x = XOpenDisplay(display.name().c_str());
        ASSERT_NE(x, nullptr);
    }

    void TearDown() override {
        if (x != nullptr) XCloseDisplay(x);
    }

    virtual bool startDisplay(std::string& reason) { return display.start(desktopWidth, desktopHeight, reason); }

    // A plain black window made here, as a daemon or a settings dialog makes it, shown.
    WindowId makeWindow(int left, int top, int width, int height) {
        const Window root = DefaultRootWindow(x);
        const Window window = XCreateSimpleWindow(x, root, left, top, static_cast<unsigned>(width),
                                                  static_cast<unsigned>(height), 0, 0, 0);
        XMapWindow(x, window);
        XSync(x, False);
        EXPECT_TRUE(waitUntil(5s, [&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(x, window, &attributes) != 0 && attributes.map_state == IsViewable;
        }));
        return window;
    }

    void launch(const std::vector<std::string>& arguments, std::optional<std::string> saverWindow = std::nullopt) {
        launch(saver, arguments, saverWindow);
    }
    void launch(SaverRun& run, const std::vector<std::string>& arguments, std::optional<std::string> saverWindow) {
        std::string reason;
        ASSERT_TRUE(run.start(display.name(), arguments, saverWindow, reason)) << reason;
    }

    // What the window shows, or nothing once it is gone.
    std::optional<Picture> look(WindowId window) {
        const auto area = display.areaOf(window);
        if (!area) return std::nullopt;
        return cut(display.grab(), *area);
    }

    // Reads the picture enlarged in the area into `shown`, checking the border and the colours;
    // false with the reason in `problem`.
    bool lookAt(const Picture& picture, Area area) {
        return paletteOnly(picture, problem) && blackOutside(picture, area, problem) &&
               surfaceOf(picture, area, *shown, problem);
    }

    bool keepsChanging(WindowId window) {
        const auto before = look(window);
        return before && waitUntil(5s, [&] {
                   const auto now = look(window);
                   return now && now->pixels != before->pixels;
               });
    }

    void endWith(int signalNumber) { endWith(saver, signalNumber); }
    // A daemon expects its screensaver to die of the signal it sends.
    static void endWith(SaverRun& run, int signalNumber) {
        ASSERT_TRUE(run.signal(signalNumber));
        EXPECT_EQ(run.waitForExit(5s), std::optional<int>(128 + signalNumber));
        EXPECT_EQ(run.errors(), "");
    }

    VirtualDisplay display;
    _XDisplay* x = nullptr;
    SaverRun saver;
    std::unique_ptr<Screen> shown = std::make_unique<Screen>();
    std::string problem;
};

// Filling the largest 4:3 picture where a whole scale would leave it small, or at a whole scale
// only when asked.
TEST_F(SaverTest, DrawsIntoAGivenWindowFilledOrAtAWholeScaleWithoutText) {
    struct Case {
        std::vector<std::string> options;
        Area picture;
    };
    for (const Case& c : {Case{{}, {0, 0, 1024, 768}}, Case{{"--whole-scale"}, {192, 144, 640, 480}}}) {
        SCOPED_TRACE(c.options.empty() ? "filled" : c.options.front());
        const WindowId window = makeWindow(10, 10, 1024, 768);
        SaverRun run;
        std::vector<std::string> arguments{"--window-id", std::to_string(window)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ASSERT_NO_FATAL_FAILURE(launch(run, arguments, std::nullopt));
        ASSERT_TRUE(waitUntil(10s,
                              [&] {
                                  const auto seen = look(window);
                                  return seen && lookAt(*seen, c.picture) && showsHub(*shown);
                              }))
            << "no hub circle at the centre of the window: " << problem << "\n"
            << run.errors();
        EXPECT_EQ(textShown(*shown), "");
        EXPECT_TRUE(keepsChanging(window)) << "the picture stands still";
        // Later pictures keep to the palette, the border and the text rule too.
        for (int n = 0; n < 3; ++n) {
            std::this_thread::sleep_for(300ms);
            const auto seen = look(window);
            ASSERT_TRUE(seen && lookAt(*seen, c.picture)) << problem;
            EXPECT_EQ(textShown(*shown), "");
        }
        endWith(run, SIGTERM);
        XDestroyWindow(x, window);
        XSync(x, False);
    }
}

TEST_F(SaverTest, ScalesTheWholePictureDownIntoAPreviewWindow) {
    const WindowId window = makeWindow(30, 40, 200, 150);
    ASSERT_NO_FATAL_FAILURE(launch({"-window-id", hexId(window)}));
    ASSERT_TRUE(waitUntil(10s,
                          [&] {
                              const auto seen = look(window);
                              return seen && paletteOnly(*seen, problem) && showsSmallHub(*seen, {0, 0, 200, 150});
                          }))
        << "no hub circle at the centre of the preview: " << problem << "\n"
        << saver.errors();
    EXPECT_TRUE(keepsChanging(window)) << "the preview stands still";
    endWith(SIGINT);
}

TEST_F(SaverTest, DrawsIntoTheWindowThatTheEnvironmentNames) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"-root"}}) {
        const WindowId window = makeWindow(100, 100, 1024, 768);
        SaverRun run;
        ASSERT_NO_FATAL_FAILURE(launch(run, arguments, hexId(window)));
        EXPECT_TRUE(waitUntil(10s,
                              [&] {
                                  const auto seen = look(window);
                                  return seen && lookAt(*seen, {0, 0, 1024, 768}) && showsHub(*shown);
                              }))
            << "nothing drawn into the window of XSCREENSAVER_WINDOW: " << problem;
        // And nothing on the root window around it.
        EXPECT_TRUE(blackOutside(display.grab(), {100, 100, 1024, 768}, problem)) << problem;
        endWith(run, SIGTERM);
        XDestroyWindow(x, window);
        XSync(x, False);
    }
}

TEST_F(SaverTest, DrawsOnTheRootWindow) {
    ASSERT_NO_FATAL_FAILURE(launch({"--root"}));
    // 1280 x 1024 holds the picture twice over, 1280 x 960, 32 rows down.
    ASSERT_TRUE(waitUntil(10s,
                          [&] {
                              return lookAt(display.grab(), {0, 32, 1280, 960}) && showsHub(*shown);
                          }))
        << "no hub circle on the root window: " << problem << "\n"
        << saver.errors();
    EXPECT_EQ(textShown(*shown), "");
    endWith(SIGTERM);
}

// Two monitors of 1024 x 768 side by side, as Xinerama reports them.
class TwoMonitorSaverTest : public SaverTest {
protected:
    bool startDisplay(std::string& reason) override { return display.startWithTwoHeads(1024, 768, reason); }

    // What each monitor shows with the saver stopped, once the server has drawn all that it was
    // sent (two looks alike): false until both show a picture with the hub.
    bool monitorsWhileStopped(SaverRun& run, Screen& left, Screen& right) {
        if (!run.signal(SIGSTOP)) return false;
        Picture before = display.grab(), now = display.grab();
        for (int looks = 0; looks < 50 && now.pixels != before.pixels; ++looks) {
            before = std::move(now);
            now = display.grab();
        }
        run.signal(SIGCONT);
        if (!lookAt(cut(now, {0, 0, 1024, 768}), {0, 0, 1024, 768}) || !showsHub(*shown)) return false;
        left = *shown;
        if (!lookAt(cut(now, {1024, 0, 1024, 768}), {0, 0, 1024, 768}) || !showsHub(*shown)) return false;
        right = *shown;
        return true;
    }
};

// On the root window one picture fills each monitor, none on the seam; with --span one stands
// across both, at the centre of the whole screen.
TEST_F(TwoMonitorSaverTest, OnePictureOnEachMonitorOrOneAcrossBoth) {
    ASSERT_EQ(display.width(), 2048);
    ASSERT_NO_FATAL_FAILURE(launch({"--root"}));
    std::unique_ptr<Screen> right = std::make_unique<Screen>();
    ASSERT_TRUE(waitUntil(10s,
                          [&] {
                              const Picture screen = display.grab();
                              if (!lookAt(cut(screen, {1024, 0, 1024, 768}), {0, 0, 1024, 768}) || !showsHub(*shown))
                                  return false;
                              *right = *shown;
                              return lookAt(cut(screen, {0, 0, 1024, 768}), {0, 0, 1024, 768}) && showsHub(*shown);
                          }))
        << "not a picture filling each monitor: " << problem << "\n"
        << saver.errors();
    endWith(SIGTERM);

    SaverRun spanning;
    ASSERT_NO_FATAL_FAILURE(launch(spanning, {"--root", "--span"}, std::nullopt));
    EXPECT_TRUE(waitUntil(10s,
                          [&] {
                              return lookAt(display.grab(), {512, 0, 1024, 768}) && showsHub(*shown);
                          }))
        << "not one picture across both monitors: " << problem << "\n"
        << spanning.errors();
    endWith(spanning, SIGTERM);
}

// Each monitor's program draws a pattern of its own; --mirror shows one program on both. The
// stopped saver cannot be caught between the two monitors' pictures, but for a stop between two
// of its writes: a mirror must look alike once, and the patterns of their own differ three times
// in a row.
TEST_F(TwoMonitorSaverTest, APatternOfItsOwnOnEachMonitorOrOneOnBoth) {
    ASSERT_NO_FATAL_FAILURE(launch({"--root"}));
    auto left = std::make_unique<Screen>(), right = std::make_unique<Screen>();
    int apart = 0;
    EXPECT_TRUE(waitUntil(10s,
                          [&] {
                              if (!monitorsWhileStopped(saver, *left, *right)) return false;
                              apart = left->pixels != right->pixels ? apart + 1 : 0;
                              return apart == 3;
                          }))
        << "the two monitors do not show patterns of their own: " << problem << "\n"
        << saver.errors();
    endWith(SIGTERM);

    SaverRun mirrored;
    ASSERT_NO_FATAL_FAILURE(launch(mirrored, {"--root", "--mirror"}, std::nullopt));
    EXPECT_TRUE(waitUntil(10s,
                          [&] {
                              return monitorsWhileStopped(mirrored, *left, *right) && left->pixels == right->pixels;
                          }))
        << "the two monitors never show the same picture with --mirror: " << problem << "\n"
        << mirrored.errors();
    endWith(mirrored, SIGTERM);
}

TEST_F(SaverTest, FollowsTheWindowsResizes) {
    const WindowId window = makeWindow(0, 0, 1024, 768);
    ASSERT_NO_FATAL_FAILURE(launch({"--window-id", hexId(window)}));
    ASSERT_TRUE(waitUntil(10s, [&] {
        const auto seen = look(window);
        return seen && lookAt(*seen, {0, 0, 1024, 768}) && showsHub(*shown);
    })) << problem;
    XResizeWindow(x, window, 1280, 1000);
    XSync(x, False);
    EXPECT_TRUE(
        waitUntil(10s,
                  [&] {
                      const auto seen = look(window);
                      return seen && seen->width == 1280 && lookAt(*seen, {0, 20, 1280, 960}) && showsHub(*shown);
                  }))
        << "not at factor 2 in the larger window: " << problem;
    XResizeWindow(x, window, 400, 240);
    XSync(x, False);
    EXPECT_TRUE(waitUntil(10s,
                          [&] {
                              const auto seen = look(window);
                              return seen && seen->width == 400 && paletteOnly(*seen, problem) &&
                                     blackOutside(*seen, {40, 0, 320, 240}, problem) &&
                                     showsSmallHub(*seen, {40, 0, 320, 240});
                          }))
        << "not scaled down into the smaller window: " << problem;
    endWith(SIGTERM);
}

TEST_F(SaverTest, EndsWhenItsWindowIsDestroyed) {
    const WindowId window = makeWindow(0, 0, 640, 480);
    ASSERT_NO_FATAL_FAILURE(launch({"--window-id", hexId(window)}));
    ASSERT_TRUE(waitUntil(10s, [&] {
        const auto seen = look(window);
        return seen && lookAt(*seen, {0, 0, 640, 480}) && showsHub(*shown);
    })) << problem;
    XDestroyWindow(x, window);
    XSync(x, False);
    EXPECT_EQ(saver.waitForExit(5s), std::optional<int>(0));
    EXPECT_EQ(saver.errors(), "");
}

TEST_F(SaverTest, ShowsTheFrameRateInTheCornerOnlyWhenAsked) {
    const WindowId window = makeWindow(0, 0, 1024, 768);
    ASSERT_NO_FATAL_FAILURE(launch({"--window-id", hexId(window), "-fps"}));
    // The text stands two pixels in from the corner, on black.
    const std::regex rate(R"( *[0-9]+\.[0-9] fps)");
    std::string corner;
    EXPECT_TRUE(waitUntil(10s,
                          [&] {
                              const auto seen = look(window);
                              if (!seen || !surfaceOf(*seen, {2, 2, 640, 480}, 1, *shown, problem)) return false;
                              corner = readback::textAt(*shown, 1, 1, 10);
                              return std::regex_match(corner, rate);
                          }))
        << "the corner shows '" << corner << "'";
    endWith(SIGTERM);
}

TEST_F(SaverTest, NoSuchWindowOrNoDisplayIsOneLineOnTheErrorStream) {
    ASSERT_NO_FATAL_FAILURE(launch({"--window-id", "0x1fffffff"}));
    EXPECT_EQ(saver.waitForExit(5s), std::optional<int>(2));
    EXPECT_EQ(saver.errors(),
              "whirl-saver: --window-id: there is no window 0x1fffffff on the display \"" + display.name() + "\"\n");

    SaverRun nowhere;
    std::string reason;
    ASSERT_TRUE(nowhere.start("/nonexistent/display:0", {"--root"}, std::nullopt, reason)) << reason;
    EXPECT_EQ(nowhere.waitForExit(5s), std::optional<int>(1));
    EXPECT_EQ(nowhere.errors(), "whirl-saver: cannot open the display \"/nonexistent/display:0\"\n");
}

// The wait for a key (after an error report) sleeps on the display's connection with no timeout;
// the window's end, an event on that connection, still wakes it.
TEST_F(SaverTest, TheWaitForAKeyEndsWhenItsWindowIsDestroyed) {
    setenv("DISPLAY", display.name().c_str(), 1);
    const WindowId window = makeWindow(0, 0, 640, 480);
    SaverWindow binding({SaverTarget::Kind::givenWindow, window});
    const auto surface = std::make_unique<Screen>();
    std::string reason;
    ASSERT_TRUE(binding.openDisplay(*surface, reason)) << reason;
    KeyboardQueue queue;
    std::thread destroyer([&] {
        std::this_thread::sleep_for(300ms);
        XDestroyWindow(x, window);
        XSync(x, False);
    });
    binding.waitForKey(queue);
    destroyer.join();
    EXPECT_TRUE(queue.endRequested);
    EXPECT_TRUE(queue.empty());
    binding.closeDisplay();
}

// The binding in this process, its clock fixed, stopped at the end of a frame: the window shows
// what the headless runner's PNG holds for Enter and the same number of frames.
TEST_F(SaverTest, ItsFramesAreTheHeadlessRunnersForTheSameClock) {
    constexpr long frames = 5;
    Screen expected;
    ASSERT_TRUE(captureSurface("key Enter\nframes " + std::to_string(frames) + "\n", expected, problem)) << problem;
    setenv("DISPLAY", display.name().c_str(), 1);
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{1024, 768}, Case{200, 150}}) {
        const WindowId window = makeWindow(0, 0, c.width, c.height);
        SaverWindow binding({SaverTarget::Kind::givenWindow, window});
        binding.clock = [] { return TimeOfDay{12, 0, 0, 0}; };
        std::optional<Picture> seen;
        long completed = 0;
        binding.onFrameCompleted = [&] {
            if (++completed != frames) return;
            binding.showNow();
            seen = look(window);
            binding.requestEnd();
        };
        auto services = std::make_unique<Services>(binding);
        DrawingState state;
        const SaverSettings settings;
        EXPECT_EQ(runProgram(*services, state,
                             [&](DrawingState& body, Services& with) {
                                 runSaver(body, with, settings, [] { return std::int64_t{0}; });
                             }),
                  0);
        ASSERT_TRUE(seen.has_value());
        if (c.width == 1024) {
            ASSERT_TRUE(lookAt(*seen, {0, 0, 1024, 768})) << problem;
            EXPECT_TRUE(shown->pixels == expected.pixels) << "the window is not the headless runner's picture";
            continue;
        }
        // Scaled down, each window pixel takes a colour of its block, black only for a black one.
        ASSERT_TRUE(paletteOnly(*seen, problem)) << problem;
        int wrong = 0;
        std::string first;
        for (int wy = 0; wy < c.height; ++wy)
            for (int wx = 0; wx < c.width; ++wx) {
                std::set<std::uint32_t> block;
                for (int y = wy * screenHeight / c.height; y < (wy + 1) * screenHeight / c.height; ++y)
                    for (int sx = wx * screenWidth / c.width; sx < (wx + 1) * screenWidth / c.width; ++sx) {
                        const RgbColour& colour = screenPalette[expected.pixel(sx, y)];
                        block.insert(std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue);
                    }
                const std::uint32_t pixel = seen->at(wx, wy);
                const bool fits = block.contains(pixel) && (pixel != 0 || block.size() == 1);
                if (!fits && wrong++ == 0) first = "(" + std::to_string(wx) + ", " + std::to_string(wy) + ")";
            }
        EXPECT_EQ(wrong, 0) << "window pixels unlike their blocks of the headless runner's picture, first at " << first;
    }
}

}  // namespace
}  // namespace whirl::e2e
