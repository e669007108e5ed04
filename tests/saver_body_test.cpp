// The screensaver's program body on the in-memory display: its frames against the program's own
// after Enter, its cycle of new patterns, its modes and its detail.
#include "programs/whirl-saver/saver_body.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "engine/frame_loop.h"
#include "platform/memory/memory_display.h"
#include "programs/whirl-capture/state_json.h"
#include "services/key_codes.h"
#include "services/lifecycle.h"
#include "services/services.h"

namespace whirl {
namespace {

constexpr TimeOfDay noon{12, 0, 0, 50};
constexpr std::int64_t second = 1000000000;

struct Stop {};

// One run stopped at the end of a frame, with what each frame end saw.
struct Run {
    MemoryDisplay display;
    std::unique_ptr<Services> services = std::make_unique<Services>(display);
    DrawingState state;
    std::vector<Integer> modes;  // traceMode at each frame end
    std::string json;
    bool textShown = false;

    std::string stateNow() const { return stateJson(*services, state, display.framesCompleted); }
};

// The saver for `frames` frames; its steady clock moves on a second with every frame end.
std::unique_ptr<Run> saverRun(const SaverSettings& settings, long frames, TimeOfDay clock = noon) {
    auto run = std::make_unique<Run>();
    run->display.clock = clock;
    std::int64_t now = 0;
    run->display.onFrameCompleted = [&, r = run.get()] {
        now += second;
        r->modes.push_back(static_cast<Integer>(r->state.traceMode));
        if (r->display.framesCompleted == frames) throw Stop{};
    };
    try {
        runProgram(*run->services, run->state, [&](DrawingState& state, Services& services) {
            runSaver(state, services, settings, [&] { return now; });
        });
    } catch (const Stop&) {}
    run->json = run->stateNow();
    return run;
}

// The program itself, Enter pressed at start-up and again after each frame count in `enterAfter`.
std::unique_ptr<Run> programRun(const std::set<long>& enterAfter, long frames, TimeOfDay clock = noon) {
    auto run = std::make_unique<Run>();
    run->display.clock = clock;
    run->services->keyboard.push(KeyPress::character(characterCode::enter));
    run->display.onFrameCompleted = [&, r = run.get()] {
        if (enterAfter.contains(r->display.framesCompleted))
            r->services->keyboard.push(KeyPress::character(characterCode::enter));
        if (r->display.framesCompleted == frames) throw Stop{};
    };
    try {
        runProgram(*run->services, run->state, startEngine);
    } catch (const Stop&) {}
    run->json = run->stateNow();
    return run;
}

TEST(SaverBody, ItsFramesAreTheProgramsAfterEnterForTheSameClock) {
    SaverSettings settings;
    settings.cycleSeconds = 86400;
    for (TimeOfDay clock : {noon, TimeOfDay{0, 0, 0, 0}, TimeOfDay{23, 59, 59, 99}}) {
        for (long frames : {1L, 40L}) {
            auto saver = saverRun(settings, frames, clock);
            auto program = programRun({}, frames, clock);
            EXPECT_EQ(saver->json, program->json) << clock.hours << " h, " << frames << " frames";
            EXPECT_TRUE(saver->services->screen.pixels == program->services->screen.pixels)
                << clock.hours << " h, " << frames << " frames";
        }
    }
}

TEST(SaverBody, ANewPatternEachCycleAsEnterGivesIt) {
    SaverSettings settings;
    settings.cycleSeconds = 3;
    // One second a frame: new patterns after frames 3 and 6.
    auto saver = saverRun(settings, 8);
    auto program = programRun({3, 6}, 8);
    EXPECT_EQ(saver->json, program->json);
    EXPECT_TRUE(saver->services->screen.pixels == program->services->screen.pixels);
    // Not the first pattern any more.
    EXPECT_NE(saver->json, programRun({}, 8)->json);
}

TEST(SaverBody, EachModeStaysAndTheCyclingOneMovesOnWithEveryPattern) {
    struct Case {
        SaverMode mode;
        std::vector<Integer> modes;
    };
    const std::vector<Case> cases{
        {SaverMode::chain, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {SaverMode::trace, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {SaverMode::tip, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {SaverMode::cycle, {0, 0, 0, 1, 1, 1, 2, 2, 2, 0}},
    };
    SaverSettings settings;
    settings.cycleSeconds = 3;
    settings.mode = SaverMode::chain;
    const auto chain = saverRun(settings, 10);
    for (const Case& c : cases) {
        settings.mode = c.mode;
        const auto run = saverRun(settings, 10);
        EXPECT_EQ(run->modes, c.modes) << static_cast<int>(c.mode);
        // The mode takes no random number: the patterns are the chain's.
        for (const char* field : {"\"lastArm\"", "\"lengthFactor\"", "\"turn\"", "\"drift\"", "\"randomState\""}) {
            const auto of = [&](const std::string& json) {
                const std::size_t at = json.find(field);
                return json.substr(at, json.find('\n', at) - at);
            };
            EXPECT_EQ(of(run->json), of(chain->json)) << static_cast<int>(c.mode) << " " << field;
        }
    }
    // The counters of the scrolling trace start again with each pattern: its second pattern has
    // had two frames by frame 5.
    settings.mode = SaverMode::trace;
    EXPECT_NE(saverRun(settings, 5)->json.find("\"traceTick\": 2,"), std::string::npos);
}

TEST(SaverBody, TheDetailSetsThePassesOfEveryFrame) {
    for (Integer detail : {Integer{10}, Integer{150}, Integer{500}}) {
        SaverSettings settings;
        settings.detail = detail;
        const auto run = saverRun(settings, 2);
        EXPECT_EQ(run->state.detail, detail);
        EXPECT_EQ(
            run->state.stepsPerFrame,
            roundToInteger(integerToReal(detail) * (widenWhole(1) - integerToReal(run->state.lastArm) / widenWhole(8))))
            << detail;
    }
}

}  // namespace
}  // namespace whirl
