// The screensaver's programs side by side, one on each picture: started as the display wants
// them, all ended with the first that ends, and seeded apart.
#include "platform/host/program_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/memory/memory_display.h"
#include "services/random.h"

namespace whirl {
namespace {

using namespace std::chrono_literals;

// A display whose test says how many programs it wants; every program waits until it is told
// to end, or all are.
class CountedDisplay : public ProgramDisplay {
public:
    Platform& program(int index) override {
        const std::lock_guard<std::mutex> held(lock);
        while (static_cast<int>(platforms.size()) <= index) platforms.push_back(std::make_unique<MemoryDisplay>());
        return *platforms[static_cast<std::size_t>(index)];
    }
    int serve(int running) override {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return ending || wanted > running; });
        return ending ? 0 : wanted;
    }
    void endPrograms() override {
        const std::lock_guard<std::mutex> held(lock);
        ending = true;
        changed.notify_all();
    }

    void want(int count) {
        const std::lock_guard<std::mutex> held(lock);
        wanted = count;
        changed.notify_all();
    }
    // The program's body: noted as started, then waiting for its own end or everyone's.
    int run(Platform& platform, int index) {
        std::unique_lock<std::mutex> held(lock);
        started.push_back({index, &platform});
        changed.notify_all();
        changed.wait(held, [&] { return ending || endOne == index; });
        return index == 2 ? 1 : 0;
    }
    void end(int index) {
        const std::lock_guard<std::mutex> held(lock);
        endOne = index;
        changed.notify_all();
    }
    // Whether the count of started programs reached `count` within a limit.
    bool waitForStarted(std::size_t count) {
        std::unique_lock<std::mutex> held(lock);
        return changed.wait_for(held, 10s, [&] { return started.size() >= count; });
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::unique_ptr<MemoryDisplay>> platforms;
    std::vector<std::pair<int, Platform*>> started;
    int wanted = 1;
    int endOne = -1;
    bool ending = false;
};

TEST(SaverPrograms, EachStartsWhenWantedOnItsOwnPlatformAndTheFirstToEndEndsAll) {
    CountedDisplay display;
    int status = -1;
    std::thread runner([&] { status = runPrograms(display, [&](Platform& p, int i) { return display.run(p, i); }); });
    ASSERT_TRUE(display.waitForStarted(1));
    display.want(3);
    ASSERT_TRUE(display.waitForStarted(3));
    // Program 1 ends by itself; the others follow, and the highest status (program 2's) counts.
    display.end(1);
    runner.join();
    EXPECT_EQ(status, 1);
    std::set<int> indices;
    std::set<Platform*> platforms;
    for (auto [index, platform] : display.started) {
        indices.insert(index);
        platforms.insert(platform);
        EXPECT_EQ(platform, display.platforms[static_cast<std::size_t>(index)].get()) << index;
    }
    EXPECT_EQ(indices, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(platforms.size(), 3u);
}

TEST(SaverPrograms, ALaterTimeOfDayGoesRoundMidnight) {
    struct Case {
        TimeOfDay time;
        int seconds;
        TimeOfDay later;
    };
    const Case cases[] = {
        {{12, 0, 0, 50}, 0, {12, 0, 0, 50}},
        {{12, 0, 0, 50}, 1, {12, 0, 1, 50}},
        {{12, 59, 59, 7}, 1, {13, 0, 0, 7}},
        {{23, 59, 59, 99}, 1, {0, 0, 0, 99}},
        {{23, 59, 50, 0}, 15, {0, 0, 5, 0}},
        {{0, 0, 0, 0}, 86400 + 3, {0, 0, 3, 0}},
    };
    for (const Case& c : cases) {
        const TimeOfDay got = laterTimeOfDay(c.time, c.seconds);
        EXPECT_EQ((std::array{got.hours, got.minutes, got.seconds, got.hundredths}),
                  (std::array{c.later.hours, c.later.minutes, c.later.seconds, c.later.hundredths}))
            << c.time.hours << ":" << c.time.minutes << ":" << c.time.seconds << " + " << c.seconds;
    }
}

// The seed takes only the upper bits of the time of day: started in the same hundredth, or a
// few apart, the programs would draw the same patterns. A second apart, sixteen of them never
// share a seed, whatever the time of day.
TEST(SaverPrograms, SixteenProgramsStartedAtOnceAreSeededApartAtAnyTimeOfDay) {
    constexpr int programs = 16;
    constexpr int hundredthsADay = 24 * 60 * 60 * 100;
    MemoryDisplay clock;
    std::vector<std::uint32_t> seeds(hundredthsADay);
    for (int at = 0; at < hundredthsADay; ++at) {
        clock.clock = {at / 360000, at / 6000 % 60, at / 100 % 60, at % 100};
        RandomState random;
        seedRandom(random, static_cast<double>(secondsSinceMidnight(clock)));
        seeds[static_cast<std::size_t>(at)] = random.value;
    }
    int shared = 0;
    std::string first;
    for (int at = 0; at < hundredthsADay; ++at) {
        const TimeOfDay start{at / 360000, at / 6000 % 60, at / 100 % 60, at % 100};
        std::array<std::uint32_t, programs> taken{};
        for (int index = 0; index < programs; ++index) {
            const TimeOfDay later = laterTimeOfDay(start, index);
            const int hundredths = ((later.hours * 60 + later.minutes) * 60 + later.seconds) * 100 + later.hundredths;
            taken[static_cast<std::size_t>(index)] = seeds[static_cast<std::size_t>(hundredths)];
        }
        std::sort(taken.begin(), taken.end());
        if (std::adjacent_find(taken.begin(), taken.end()) != taken.end() && shared++ == 0)
            first = std::to_string(at) + " hundredths after midnight";
    }
    EXPECT_EQ(shared, 0) << "programs started together share a seed, first at " << first;
}

}  // namespace
}  // namespace whirl
