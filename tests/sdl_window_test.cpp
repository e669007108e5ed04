// The window binding itself: the picture it shows, the bell it sounds and the pacing budget.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/picture_scaler.h"
#include "platform/host/segment_pacing.h"
#include "platform/sdl/sdl_bell.h"
#include "platform/sdl/sdl_window.h"
#include "services/keyboard.h"
#include "services/screen.h"

namespace {

using namespace std::chrono_literals;

// What the window shows, read back from its renderer as 0xRRGGBB values.
std::vector<std::uint32_t> shownPicture(whirl::SdlWindow& window, int& width, int& height) {
    SDL_Renderer* renderer = SDL_GetRenderer(window.sdlWindow());
    if (renderer == nullptr || SDL_GetRendererOutputSize(renderer, &width, &height) != 0) return {};
    // The logical size would scale the read-back rectangle; read the whole output instead.
    SDL_RenderSetLogicalSize(renderer, 0, 0);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    const bool read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) == 0;
    SDL_RenderSetLogicalSize(renderer, whirl::screenWidth, whirl::screenHeight);
    if (!read) return {};
    for (std::uint32_t& p : pixels) p &= 0xFFFFFFu;
    return pixels;
}

std::uint32_t rgbOf(int index) {
    const whirl::RgbColour& c = whirl::screenPalette[static_cast<std::size_t>(index)];
    return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
}

// Makes the window show the surface now: a key wait refreshes on entry and returns at once
// when a key is already waiting.
void showNow(whirl::SdlWindow& window) {
    whirl::KeyboardQueue queue;
    queue.push(whirl::KeyPress::character(whirl::characterCode::esc));
    window.waitForKey(queue);
}

TEST(SdlWindow, ShowsTheSurfaceInThePaletteColours) {
    auto screen = std::make_unique<whirl::Screen>();
    // Every colour index in a band of its own, and single pixels in the corners.
    for (int y = 0; y < whirl::screenHeight; ++y)
        for (int x = 0; x < whirl::screenWidth; ++x) screen->row(y)[x] = static_cast<std::uint8_t>(x / 40);
    screen->row(0)[0] = 15;
    screen->row(479)[639] = 0;
    screen->row(479)[0] = 9;

    whirl::SdlWindow window;
    std::string reason;
    ASSERT_TRUE(window.openDisplay(*screen, reason)) << reason;
    showNow(window);
    int width = 0, height = 0;
    std::vector<std::uint32_t> shown = shownPicture(window, width, height);
    ASSERT_FALSE(shown.empty()) << SDL_GetError();
    const int scale = width / whirl::screenWidth;
    ASSERT_GE(scale, 1);
    const int left = (width - whirl::screenWidth * scale) / 2, top = (height - whirl::screenHeight * scale) / 2;
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int px = (x - left) / scale, py = (y - top) / scale;
            const bool inside = x >= left && y >= top && px < whirl::screenWidth && py < whirl::screenHeight;
            const std::uint32_t expected = inside ? rgbOf(screen->pixel(px, py)) : 0;
            const std::uint32_t got = shown[static_cast<std::size_t>(y) * width + x];
            if (got != expected && wrong++ < 5)
                ADD_FAILURE() << "at (" << x << ", " << y << ") expected " << std::hex << expected << ", got " << got;
        }
    }
    EXPECT_EQ(wrong, 0);

    // The picture follows the surface by itself: a change shows at the next refresh.
    screen->row(240)[320] = 14;
    showNow(window);
    shown = shownPicture(window, width, height);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[static_cast<std::size_t>(top + 240 * scale) * width + left + 320 * scale], rgbOf(14));
    window.closeDisplay();
    window.closeDisplay();
    EXPECT_EQ(window.sdlWindow(), nullptr);
}

// Larger than the picture: at 1000 x 700 a whole scale of 1 would leave it under three quarters
// of the largest 4:3 picture, which it fills instead (933 x 700, 33 pixels in); with whole
// scales only it stands at scale 1 in the middle, 180 and 110 pixels in. Black around it.
TEST(SdlWindow, LargerWindowHasABlackBorderAroundTheFilledOrWholeScalePicture) {
    struct Case {
        whirl::PictureScales scales;
        whirl::WindowArea picture;
    };
    using enum whirl::PictureScales;
    for (const Case& c : {Case{fitting, {33, 0, 933, 700}}, Case{wholeOnly, {180, 110, 640, 480}}}) {
        auto screen = std::make_unique<whirl::Screen>();
        screen->pixels.fill(15);
        whirl::SdlWindow window({c.scales});
        std::string reason;
        ASSERT_TRUE(window.openDisplay(*screen, reason)) << reason;
        SDL_SetWindowSize(window.sdlWindow(), 1000, 700);
        whirl::KeyboardQueue queue;
        // The size change arrives as a window event; a pump handles it.
        std::this_thread::sleep_for(5ms);
        window.pumpEvents(queue);
        showNow(window);
        int width = 0, height = 0;
        std::vector<std::uint32_t> shown = shownPicture(window, width, height);
        ASSERT_EQ(width, 1000);
        ASSERT_EQ(height, 700);
        const whirl::WindowArea& p = c.picture;
        auto at = [&](int x, int y) {
            return x < 0 || y < 0 || x >= width || y >= height ? 0u : shown[static_cast<std::size_t>(y) * width + x];
        };
        const int middleX = p.x + p.width / 2, middleY = p.y + p.height / 2;
        EXPECT_EQ(at(p.x - 1, middleY), 0u) << p.x;
        EXPECT_EQ(at(p.x, middleY), 0xFFFFFFu) << p.x;
        EXPECT_EQ(at(p.x + p.width - 1, middleY), 0xFFFFFFu) << p.x;
        EXPECT_EQ(at(p.x + p.width, middleY), 0u) << p.x;
        EXPECT_EQ(at(middleX, p.y - 1), 0u) << p.y;
        EXPECT_EQ(at(middleX, p.y), 0xFFFFFFu) << p.y;
        EXPECT_EQ(at(middleX, p.y + p.height - 1), 0xFFFFFFu) << p.y;
        EXPECT_EQ(at(middleX, p.y + p.height), 0u) << p.y;
    }
}

// A tiling window manager ignores the minimum size: the whole picture is then scaled down into
// the window, centred, as the screensaver's scaler draws it.
TEST(SdlWindow, SmallerWindowShowsTheWholePictureScaledDown) {
    auto screen = std::make_unique<whirl::Screen>();
    // Neighbouring pixels differ, so that a row or column out of place shows.
    for (int y = 0; y < whirl::screenHeight; ++y)
        for (int x = 0; x < whirl::screenWidth; ++x)
            screen->row(y)[x] = static_cast<std::uint8_t>((3 * x + 7 * y) % 16);
    whirl::SdlWindow window;
    std::string reason;
    ASSERT_TRUE(window.openDisplay(*screen, reason)) << reason;
    SDL_SetWindowMinimumSize(window.sdlWindow(), 1, 1);
    std::array<std::uint32_t, 16> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = rgbOf(static_cast<int>(i));
    for (auto [windowWidth, windowHeight] :
         {std::pair{800, 400}, {639, 480}, {333, 222}, {320, 240}, {100, 100}, {100, 60}, {1, 1}, {1280, 960}}) {
        SDL_SetWindowSize(window.sdlWindow(), windowWidth, windowHeight);
        whirl::KeyboardQueue queue;
        std::this_thread::sleep_for(5ms);
        window.pumpEvents(queue);
        showNow(window);
        int width = 0, height = 0;
        const std::vector<std::uint32_t> shown = shownPicture(window, width, height);
        ASSERT_EQ(width, windowWidth);
        ASSERT_EQ(height, windowHeight);
        std::vector<std::uint32_t> expected(shown.size());
        whirl::PictureScaler scaler(values);
        scaler.draw(*screen, {expected.data(), width, height, static_cast<std::size_t>(width)}, true);
        int wrong = 0;
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i] != expected[i] && wrong++ < 3)
                ADD_FAILURE() << width << " x " << height << ": at (" << i % width << ", " << i / width << ") expected "
                              << std::hex << expected[i] << ", got " << shown[i] << std::dec;
        EXPECT_EQ(wrong, 0) << width << " x " << height;
    }
}

TEST(SdlWindow, WindowCloseRequestsTheEnd) {
    auto screen = std::make_unique<whirl::Screen>();
    whirl::SdlWindow window;
    std::string reason;
    ASSERT_TRUE(window.openDisplay(*screen, reason)) << reason;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    whirl::KeyboardQueue queue;
    window.waitForKey(queue);
    EXPECT_TRUE(queue.endRequested);
    EXPECT_TRUE(queue.empty());
}

TEST(SdlWindow, TypedKeysReachTheQueueOnce) {
    auto screen = std::make_unique<whirl::Screen>();
    whirl::SdlWindow window;
    std::string reason;
    ASSERT_TRUE(window.openDisplay(*screen, reason)) << reason;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = 'a';
    key.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    typed.text.text[0] = 'a';
    SDL_PushEvent(&key);
    SDL_PushEvent(&typed);
    key.key.keysym.sym = SDLK_ESCAPE;
    key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&key);
    whirl::KeyboardQueue queue;
    window.waitForKey(queue);
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.pop(), whirl::KeyPress::character('a'));
    EXPECT_EQ(queue.pop(), whirl::KeyPress::character(whirl::characterCode::esc));
}

// Without a named invisible driver and without a window system there is no display.
TEST(SdlWindow, WhilePacedTheEventsArePumpedOncePerPictureStep) {
    auto screen = std::make_unique<whirl::Screen>();
    whirl::SdlWindow window;
    std::string reason;
    ASSERT_TRUE(window.openDisplay(*screen, reason)) << reason;
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    typed.text.text[0] = 'a';
    SDL_PushEvent(&typed);
    // Passes of two segments, each paced and followed by a key poll, as in the frame loop: the key
    // is read once a step's worth of segments is drawn, not before.
    whirl::KeyboardQueue queue;
    int passes = 0;
    while (queue.empty() && passes < 1000) {
        window.pace(2);
        window.pumpEvents(queue);
        ++passes;
    }
    EXPECT_EQ(passes, (whirl::segmentsPerStep + 1) / 2);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.pop(), whirl::KeyPress::character('a'));
}

TEST(SdlWindow, InvisibleDriverCountsAsNoDisplay) {
    std::string savedDriver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
    std::string savedDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::string savedWayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    auto screen = std::make_unique<whirl::Screen>();
    whirl::SdlWindow window;
    std::string reason;
    testing::internal::CaptureStderr();
    const bool opened = window.openDisplay(*screen, reason);
    const std::string errors = testing::internal::GetCapturedStderr();
    if (!savedDriver.empty()) setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
    if (!savedDisplay.empty()) setenv("DISPLAY", savedDisplay.c_str(), 1);
    if (!savedWayland.empty()) setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(reason.empty());
    EXPECT_NE(errors.find("whirl: cannot open the display: " + reason + "\n"), std::string::npos) << errors;
    EXPECT_EQ(window.sdlWindow(), nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "a refused display leaves SDL's video shut";
}

// With no sound card, ALSA reports its search for one in many lines on standard error.
TEST(SdlBell, WithoutASoundDeviceTheLibrariesSayNothing) {
    std::string savedDriver = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("ALSA_CARD", "whirl-no-such-card", 1);  // no device, even where the machine has one
    testing::internal::CaptureStderr();
    {
        whirl::SdlBell bell;
        whirl::soundBell(bell);
        whirl::soundBell(bell);
        whirl::closeBell(bell);
    }
    std::fputs("written after the bell\n", stderr);
    const std::string errors = testing::internal::GetCapturedStderr();
    unsetenv("ALSA_CARD");
    if (!savedDriver.empty()) setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
    EXPECT_EQ(errors, "written after the bell\n");
}

TEST(SdlBell, PlaysAnAudibleToneOfAboutEightHundredHertz) {
    const std::string path = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                             "/whirl-bell-" + std::to_string(getpid()) + ".raw";
    std::string savedDriver = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    {
        whirl::SdlWindow window;
        const auto before = std::chrono::steady_clock::now();
        window.soundBell();
        EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "the bell must not wait for its tone";
        // The disk driver writes as a device would play: give it the tone's length and more.
        std::this_thread::sleep_for(600ms);
        window.closeDisplay();
    }
    if (savedDriver.empty())
        unsetenv("SDL_AUDIODRIVER");
    else
        setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
    unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream file(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(file), {}};
    unlink(path.c_str());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    ASSERT_GE(samples.size(), static_cast<std::size_t>(whirl::bellSampleCount)) << "too little audio written";

    int loudest = 0, crossings = 0, loudSamples = 0;
    int previousSign = 0;
    for (std::int16_t s : samples) {
        loudest = std::max(loudest, std::abs(int{s}));
        if (std::abs(int{s}) > 1000) ++loudSamples;
        const int sign = s > 0 ? 1 : s < 0 ? -1 : 0;
        if (sign != 0 && previousSign != 0 && sign != previousSign) ++crossings;
        if (sign != 0) previousSign = sign;
    }
    EXPECT_GT(loudest, 3000) << "the tone is too quiet";
    EXPECT_LT(loudest, 20000) << "the tone is too loud";
    // About 0.2 s of sound, and two zero crossings per period.
    const double seconds = double(loudSamples) / whirl::bellSampleRate;
    EXPECT_GT(seconds, 0.15);
    EXPECT_LT(seconds, 0.25);
    const double frequency = crossings / 2.0 / seconds;
    EXPECT_GT(frequency, 700.0);
    EXPECT_LT(frequency, 900.0);
}

struct PaceStep {
    std::int64_t now;  // ms since the start
    int segments;
    std::int64_t expected;  // sleep in microseconds
};

TEST(SegmentPacing, HoldsTheDrawingToTenThousandSegmentsASecond) {
    struct Case {
        const char* name;
        std::vector<PaceStep> steps;
    };
    const std::vector<Case> cases = {
        {"ahead by less than a millisecond: no sleep", {{0, 2, 0}, {0, 2, 0}, {0, 2, 0}, {0, 2, 0}}},
        {"ahead by a millisecond: sleep it off", {{0, 5, 0}, {0, 5, 1000}}},
        {"a whole pass of eight arms", {{0, 8, 0}, {0, 8, 1600}, {2, 8, 0}}},
        {"on time", {{0, 10, 1000}, {1, 10, 1000}, {2, 10, 1000}}},
        {"behind a little: catch up without sleeping", {{0, 10, 1000}, {50, 10, 0}, {50, 480, 0}, {50, 10, 1000}}},
        {"behind by more than 100 ms: a new budget", {{0, 10, 1000}, {500, 10, 0}, {500, 10, 1000}}},
        {"sleeps cut short: not made up", {{0, 166, 16600}, {0, 166, 17600}, {18, 166, 16200}}},
    };
    constexpr std::int64_t ms = 1000000;
    for (const Case& c : cases) {
        whirl::SegmentPacer pacer;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const PaceStep& step = c.steps[i];
            EXPECT_EQ(whirl::paceDelay(pacer, step.segments, 7 * ms + step.now * ms), step.expected * 1000)
                << c.name << ", step " << i;
        }
    }
}

// A screensaver runs for days: a day and a second at twenty times the pace, counted in one
// budget, still gives the second's lead exactly.
TEST(SegmentPacing, ADayAtTwentyTimesThePaceKeepsTheLeadExact) {
    constexpr std::int64_t second = whirl::nanosecondsPerSecond, day = 86400;
    for (const std::int64_t speed : {std::int64_t{1}, std::int64_t{20}}) {
        whirl::SegmentPacer pacer;
        pacer.speed = speed;
        const std::int64_t rate = whirl::segmentsPerSecond * speed;
        EXPECT_EQ(whirl::paceDelay(pacer, 0, 5 * second), 0);
        EXPECT_EQ(whirl::paceDelay(pacer, day * rate, (5 + day) * second), 0) << speed;
        EXPECT_EQ(whirl::paceDelay(pacer, rate / 2, (5 + day) * second), second / 2) << speed;
    }
}

TEST(SegmentPacing, StepsOfAPictureHoldTheRateWithinOnePercentOverAnyFiveSeconds) {
    // Simulated time: each pass costs its drawing time, each sleep wakes a little late.
    struct Case {
        const char* name;
        int segmentsPerPass;
        std::int64_t passCost, lateWake;  // nanoseconds
        std::int64_t speed = 1;
    };
    constexpr std::int64_t second = whirl::nanosecondsPerSecond, run = 30 * second, window = 5 * second;
    for (const Case c : {Case{"two arms, fast drawing", 2, 300, 60000}, Case{"eight arms", 8, 1200, 60000},
                         Case{"one arm, wake-ups 2 ms late", 1, 150, 2000000},
                         Case{"drawing barely faster than the pace", 5, 450000, 100000},
                         Case{"twenty times the pace, eight arms", 8, 1200, 60000, 20}}) {
        whirl::SegmentPacer pacer;
        pacer.speed = c.speed;
        std::vector<std::int64_t> times, drawn;
        std::int64_t now = 7 * second, total = 0;
        int clockReadings = 0, sleeps = 0;
        while (now < 7 * second + run) {
            now += c.passCost;
            total += c.segmentsPerPass;
            times.push_back(now);
            drawn.push_back(total);
            const std::int64_t step = whirl::completedStep(pacer, c.segmentsPerPass);
            if (step == 0) continue;
            ++clockReadings;
            const std::int64_t delay = whirl::paceDelay(pacer, step, now);
            if (delay > 0) {
                ++sleeps;
                now += delay + c.lateWake;
            }
        }
        // The segments drawn by a time: those of the last pass finished by then.
        auto drawnBy = [&](std::int64_t time) {
            auto after = std::upper_bound(times.begin(), times.end(), time);
            return after == times.begin() ? std::int64_t{0}
                                          : drawn[static_cast<std::size_t>(after - times.begin() - 1)];
        };
        std::int64_t fewest = total, most = 0;
        for (std::int64_t start = 8 * second; start + window <= 7 * second + run; start += second / 100) {
            const std::int64_t count = drawnBy(start + window) - drawnBy(start);
            fewest = std::min(fewest, count);
            most = std::max(most, count);
        }
        EXPECT_GE(fewest, 49500 * c.speed) << c.name;
        EXPECT_LE(most, 50500 * c.speed) << c.name;
        // About one look at the clock and one sleep per picture, 60 a second.
        EXPECT_LE(clockReadings, 61 * 30) << c.name;
        EXPECT_GE(sleeps, 55 * 30) << c.name;
    }
}

}  // namespace
