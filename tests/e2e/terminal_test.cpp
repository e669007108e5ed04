// The program in a real terminal: xterm with sixel graphics on a virtual X server, typed at and
// looked at as a person would, against the headless runner's picture for the same keys.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "surfaces.h"
#include "x_desktop.h"

namespace whirl::e2e {
namespace {

using namespace std::chrono_literals;

// xterm's own font is 6 x 13 pixels: 110 x 40 cells hold the 640 x 480 picture whole above the
// last row, in an image of 660 x 504 pixels (rows of six) with the picture centred.
constexpr int columns = 110, rows = 40, cellWidthInXterm = 6, cellHeightInXterm = 13;
constexpr int pictureLeft = (columns * cellWidthInXterm - screenWidth) / 2;
constexpr int pictureTop = ((rows - 1) * cellHeightInXterm / 6 * 6 - screenHeight) / 2;

std::string readText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The nearest palette colour, or 255 when none lies within a sixel percentage's rounding.
std::uint8_t paletteIndexOf(std::uint32_t rgb) {
    for (int c = 0; c < 16; ++c) {
        const RgbColour& p = screenPalette[static_cast<std::size_t>(c)];
        if (std::abs(static_cast<int>(rgb >> 16 & 255) - p.red) <= 3 &&
            std::abs(static_cast<int>(rgb >> 8 & 255) - p.green) <= 3 &&
            std::abs(static_cast<int>(rgb & 255) - p.blue) <= 3)
            return static_cast<std::uint8_t>(c);
    }
    return 255;
}

// How many pixels of the picture at (left, top) of the screen differ from the surface.
long differences(const Picture& screen, int left, int top, const Screen& expected) {
    long different = 0;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            const int sx = left + x, sy = top + y;
            const std::uint8_t shown =
                sx < screen.width && sy < screen.height ? paletteIndexOf(screen.at(sx, sy)) : std::uint8_t{255};
            different += shown != expected.pixel(x, y);
        }
    return different;
}

TEST(TerminalInXterm, ShowsThePromptAsTheHeadlessRunnerAndGivesTheTerminalBack) {
    const std::string xterm = "/usr/bin/xterm";
    if (access(xterm.c_str(), X_OK) != 0) GTEST_SKIP() << "xterm (Debian package xterm) is not installed";
    VirtualDisplay display;
    std::string reason;
    if (!display.start(1024, 768, reason)) GTEST_SKIP() << "no virtual X server: " << reason;
    Screen expected;
    ASSERT_TRUE(captureSurface("key Space\n", expected, reason)) << reason;

    char scratchName[] = "/tmp/whirl-xterm-XXXXXX";
    ASSERT_NE(mkdtemp(scratchName), nullptr);
    const std::string scratch = scratchName, before = scratch + "/before", after = scratch + "/after",
                      go = scratch + "/go";
    // The shell records the modes, waits until Space has been typed (it waits in the terminal's
    // input, to be read as the first key), runs the program and records the modes again.
    const std::string script = "stty -a > " + before + "; while [ ! -e " + go + " ]; do sleep 0.05; done; " +
                               std::string(WHIRL_BINARY_DIR) + "/whirl --terminal; stty -a > " + after + "; sleep 30";
    const pid_t child = fork();
    if (child == 0) {
        setenv("DISPLAY", display.name().c_str(), 1);
        unsetenv("WINDOWID");
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(nothing, 2);
        const std::string geometry = std::to_string(columns) + "x" + std::to_string(rows) + "+0+0";
        execl(xterm.c_str(), "xterm", "-ti", "vt340", "-fn", "fixed", "-geometry", geometry.c_str(), "-b", "0", "+sb",
              "-bw", "0", "-T", "whirl-in-xterm", "-e", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    const auto cleanUp = [&] {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::filesystem::remove_all(scratch);
    };
    const auto window = display.waitForWindow("whirl-in-xterm", 15s);
    if (!window) {
        cleanUp();
        FAIL() << "no xterm window";
    }
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!exists(before) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(display.typeKeys(*window, {"space"}));
    std::this_thread::sleep_for(200ms);
    std::ofstream(go).put('\n');

    const std::optional<Area> area = display.areaOf(*window);
    ASSERT_TRUE(area.has_value());
    long different = -1;
    while (std::chrono::steady_clock::now() < deadline + 10s) {
        different = differences(display.grab(), area->x + pictureLeft, area->y + pictureTop, expected);
        if (different == 0) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(different, 0) << "pixels of the xterm window that differ from the headless runner's picture";

    // Enter takes the empty line (detail 10), Esc then ends the animation.
    EXPECT_TRUE(display.typeKeys(*window, {"Return"}));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(display.typeKeys(*window, {"Escape"}));
    while (!exists(after) && std::chrono::steady_clock::now() < deadline + 20s) std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(exists(after)) << "the program did not end on Esc";
    EXPECT_EQ(readText(after), readText(before)) << "stty -a before and after";
    cleanUp();
}

}  // namespace
}  // namespace whirl::e2e
