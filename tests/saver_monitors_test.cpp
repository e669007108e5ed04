// Where the screensaver's pictures stand: one on each monitor of a window over the whole screen.
#include "platform/x11/saver_monitors.h"

#include <gtest/gtest.h>

namespace whirl {
namespace {

// A window that covers the screen gets one picture per distinct monitor, unless span asks for a
// single one; any other window is one picture over its whole area.
TEST(SaverMonitors, OnePictureOnEachMonitorOfAWindowOverTheWholeScreen) {
    const WindowArea wide{0, 0, 2560, 960};
    const std::vector<WindowArea> sideBySide{{0, 0, 1280, 960}, {1280, 0, 1280, 960}};
    struct Case {
        const char* name;
        // The monitors are on the root as well, so a picture's place is the monitor's origin less
        // the window's: with the window at -10, the monitor at 1280 starts at 1290.
        WindowArea screen, window;  // on the root
        std::vector<WindowArea> monitors;
        bool span;
        std::vector<WindowArea> expected;  // in the window
    };
    // With no monitors listed the whole window is the one picture. A window larger than the screen
    // does not stretch the pictures: they keep the monitors' sizes. The monitor at x 2560 begins
    // just where the 2560 wide screen ends, so it shares no pixel with it.
    const Case cases[] = {
        {"the root window", wide, wide, sideBySide, false, sideBySide},
        {"spanning them", wide, wide, sideBySide, true, {wide}},
        {"one monitor", wide, wide, {}, false, {wide}},
        {"a preview inside one", wide, {100, 100, 400, 300}, sideBySide, false, {{0, 0, 400, 300}}},
        {"a window on the seam, not over the screen", wide, {1000, 0, 800, 600}, sideBySide, false, {{0, 0, 800, 600}}},
        {"a daemon's window a little larger than the screen",
         wide,
         {-10, -10, 2580, 980},
         sideBySide,
         false,
         {{10, 10, 1280, 960}, {1290, 10, 1280, 960}}},
        {"monitors of different sizes, one lower",
         {0, 0, 3200, 1200},
         {0, 0, 3200, 1200},
         {{0, 0, 1920, 1200}, {1920, 240, 1280, 960}},
         false,
         {{0, 0, 1920, 1200}, {1920, 240, 1280, 960}}},
        {"a mirror counts once",
         wide,
         wide,
         {{0, 0, 1280, 960}, {1280, 0, 1280, 960}, {0, 0, 1280, 960}},
         false,
         sideBySide},
        {"two mirrors are one monitor",
         {0, 0, 1280, 960},
         {0, 0, 1280, 960},
         {{0, 0, 1280, 960}, {0, 0, 1280, 960}},
         false,
         {{0, 0, 1280, 960}}},
        {"a monitor off the screen is left out",
         wide,
         wide,
         {{0, 0, 1280, 960}, {1280, 0, 1280, 960}, {2560, 0, 800, 600}},
         false,
         sideBySide},
    };
    for (const Case& c : cases) EXPECT_EQ(pictureAreas(c.window, c.screen, c.monitors, c.span), c.expected) << c.name;
}

}  // namespace
}  // namespace whirl
