// The screensaver on Wayland without a desktop: what ends the overlay, the device pixels of a
// surface at the output's scale, which of its two buffers a picture goes into, and its one line
// where no compositor, or one without the layer shell, is there.
#include <stdlib.h>
#include <unistd.h>
#include <wayland-server.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/wayland/output_scale.h"
#include "platform/wayland/overlay_input.h"
#include "platform/wayland/shared_buffers.h"
#include "programs/whirl-saver/saver_program.h"

namespace whirl {
namespace {

constexpr std::int64_t millisecond = 1000000;

TEST(OverlayInput, APushOfThePointerEndsItOnlyAfterTheFirstHalfSecond) {
    struct Move {
        std::int64_t at;  // milliseconds after the start
        double x, y;
        bool enters = false;  // the pointer enters a surface there
    };
    struct Case {
        const char* name;
        std::vector<Move> moves;
        int endsAt;  // the move that ends it, -1 for none
    };
    const Case cases[] = {
        {"a small jitter never ends it", {{0, 100, 100, true}, {600, 104, 103}, {900, 96, 97}, {2000, 100, 108}}, -1},
        {"a push after the half second", {{0, 100, 100, true}, {600, 100, 100}, {700, 109, 100}}, 2},
        {"diagonally, just past the reach", {{0, 50, 50, true}, {800, 56, 56}}, 1},
        {"diagonally, just inside", {{0, 50, 50, true}, {800, 55.6, 55.6}}, -1},
        {"moves in the first half second only move its rest",
         {{0, 10, 10, true}, {100, 300, 300}, {499, 600, 20}, {520, 604, 24}, {900, 620, 20}},
         4},
        {"the first move comes late: it is where the pointer rests", {{700, 400, 400}, {720, 402, 401}, {740, 420, 400}},
         2},
        {"entering another surface rests it there", {{0, 1000, 500, true}, {900, 2, 500, true}, {950, 5, 505}}, -1},
    };
    for (const Case& c : cases) {
        OverlayInput input(1000 * millisecond);
        int ended = -1;
        for (std::size_t i = 0; i < c.moves.size() && ended < 0; ++i) {
            const Move& move = c.moves[i];
            if (move.enters)
                input.entered(move.x, move.y);
            else if (input.moved(move.x, move.y, (1000 + move.at) * millisecond))
                ended = static_cast<int>(i);
        }
        EXPECT_EQ(ended, c.endsAt) << c.name;
    }
}

TEST(OutputScale, DevicePixelsAtTheFractionalScaleOrTheWholeOne) {
    struct Case {
        int width, height;
        std::uint32_t fractional;
        int whole;
        DeviceSize expected;
    };
    const Case cases[] = {
        {1920, 1080, 0, 1, {1920, 1080}},
        {1280, 720, 0, 2, {2560, 1440}},
        {1280, 720, 0, 0, {1280, 720}},      // an output that tells no scale
        {1280, 720, 180, 2, {1920, 1080}},   // 1.5: the fractional scale wins
        {1707, 960, 180, 1, {2561, 1440}},   // 2560.5 rounds away from zero
        {1366, 768, 150, 1, {1708, 960}},    // 1.25: 1707.5
        {1024, 768, 120, 3, {1024, 768}},    // told 1
        {853, 480, 270, 1, {1919, 1080}},    // 2.25: 1919.25
        {1, 1, 121, 1, {1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deviceSizeOf(c.width, c.height, c.fractional, c.whole), c.expected)
            << c.width << " x " << c.height << " at " << c.fractional << "/120 or " << c.whole;
    EXPECT_EQ(devicePixelsAt(-3, 180), -5);  // halves away from zero both ways
}

// The two buffers: a picture goes into the one drawn last when it is free, else into the other,
// which first copies what was drawn since it was drawn into.
TEST(BufferTurns, EachBufferCopiesWhatTheOtherGotSinceItWasDrawnInto) {
    const WindowArea all{0, 0, 100, 50}, a{1, 1, 5, 5}, b{10, 10, 2, 2}, c{20, 0, 3, 3};
    BufferTurns turns;
    turns.reset(100, 50);
    EXPECT_EQ(turns.choose(true, true), 0);
    EXPECT_EQ(turns.missing(0), std::vector<WindowArea>{all});
    turns.drawn(0, {all});
    // Buffer 0 is with the compositor: 1 takes the picture, and knows nothing yet.
    EXPECT_EQ(turns.choose(false, true), 1);
    EXPECT_EQ(turns.missing(1), std::vector<WindowArea>{all});
    turns.drawn(1, {a});
    EXPECT_EQ(turns.missing(0), std::vector<WindowArea>{a});
    EXPECT_EQ(turns.choose(true, false), 0);
    turns.drawn(0, {b});
    turns.drawn(0, {c});  // the same buffer again, once the compositor let it go at once
    EXPECT_EQ(turns.missing(1), (std::vector<WindowArea>{b, c}));
    EXPECT_TRUE(turns.missing(0).empty());
    EXPECT_EQ(turns.choose(false, false), -1);
    // Too many areas to list: the whole buffer.
    for (int i = 0; i < static_cast<int>(BufferTurns::listedAreas); ++i) turns.drawn(0, {{i, 0, 1, 1}});
    EXPECT_EQ(turns.missing(1), std::vector<WindowArea>{all});
}

TEST(BufferTurns, CopyingAreasStaysInsideBothImages) {
    std::vector<std::uint32_t> from(8 * 4, 7), to(8 * 4, 0);
    const WindowImage source{from.data(), 8, 4, 8}, target{to.data(), 8, 4, 8};
    copyImageAreas(source, target, {{6, 2, 10, 10}, {-3, -3, 4, 4}});
    int copied = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = (x >= 6 && y >= 2) || (x < 1 && y < 1);
            EXPECT_EQ(to[static_cast<std::size_t>(y * 8 + x)], inside ? 7u : 0u) << x << ", " << y;
            copied += inside;
        }
    EXPECT_EQ(copied, 5);
}

// A session folder of its own, and a compositor there that offers shared memory and nothing else.
class BareCompositor {
public:
    BareCompositor() {
        char name[] = "/tmp/whirl-bare-compositor-XXXXXX";
        if (mkdtemp(name) != nullptr) folder = name;
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        display = wl_display_create();
        wl_display_init_shm(display);
        if (const char* socket = wl_display_add_socket_auto(display)) socketName = socket;
        server = std::thread([this] {
            wl_event_loop* loop = wl_display_get_event_loop(display);
            while (!stopping) {
                wl_event_loop_dispatch(loop, 50);
                wl_display_flush_clients(display);
            }
        });
    }
    ~BareCompositor() {
        stopping = true;
        server.join();
        // The saver's connection may be gone before the loop saw it hang up: its client would
        // otherwise outlive the display.
        wl_display_destroy_clients(display);
        wl_display_destroy(display);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder, socketName;

private:
    wl_display* display = nullptr;
    std::thread server;
    std::atomic<bool> stopping = false;
};

// The variables of the Wayland session, put back as they were after the test.
class WaylandSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"})
            if (const char* value = getenv(name)) saved.emplace_back(name, value);
    }
    void TearDown() override {
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("WAYLAND_DISPLAY");
        for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(WaylandSessionTest, WithoutACompositorOrItsLayerShellTheLayerIsOneLineAndStatusOne) {
    {
        BareCompositor compositor;
        ASSERT_FALSE(compositor.socketName.empty()) << "no socket for the test's compositor";
        setenv("WAYLAND_DISPLAY", compositor.socketName.c_str(), 1);
        std::ostringstream out, err;
        EXPECT_EQ(runSaverProgram({"--layer", "background"}, nullptr, out, err), 1);
        EXPECT_EQ(err.str(), "whirl-saver: the compositor offers no layer shell (wlr-layer-shell), which --layer needs\n");
        EXPECT_EQ(out.str(), "");
    }
    setenv("WAYLAND_DISPLAY", "/nonexistent/wayland-7", 1);
    std::ostringstream out, err;
    EXPECT_EQ(runSaverProgram({"-layer", "overlay"}, nullptr, out, err), 1);
    EXPECT_EQ(err.str(),
              "whirl-saver: cannot connect to a Wayland compositor (WAYLAND_DISPLAY is /nonexistent/wayland-7)\n");
}

}  // namespace
}  // namespace whirl
