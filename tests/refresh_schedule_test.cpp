// The event pump's gate: after the frame loop's passes a pump works only once a step of the
// pacing has ended, without reading the clock before; any other pump at most once every
// pumpInterval by the clock, counted from the last pump that worked or the last key wait.
#include "platform/host/refresh_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace whirl {
namespace {

constexpr std::int64_t ms = nanosecondsPerMillisecond;

enum class Action { pass, passEndingAStep, pump, keyWait };
// What a pump did: nothing and never asked the clock; nothing by the clock; worked after a step;
// worked by the clock.
enum class Pump { shut, tooSoon, afterAStep, byTheClock };

struct Step {
    Action action;
    std::int64_t at = 0;  // the clock, for a pump or a key wait
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Pump> pumps;  // one per pump, in order
};

std::string nameOf(Pump pump) {
    switch (pump) {
        case Pump::shut: return "shut";
        case Pump::tooSoon: return "too soon";
        case Pump::afterAStep: return "after a step";
        case Pump::byTheClock: return "by the clock";
    }
    return "?";
}

TEST(PumpGate, PacedPumpsWorkAfterAStepAndOthersOncePerInterval) {
    using enum Action;
    const Case cases[] = {
        {"a pass inside a step", {{pass}, {pump, 10 * ms}}, {Pump::shut}},
        {"a step that ends opens the gate at once",
         {{pump, 10 * ms}, {passEndingAStep}, {pump, 10 * ms}},
         {Pump::byTheClock, Pump::afterAStep}},
        {"a step stays ended over later passes",
         {{passEndingAStep}, {pass}, {pass}, {pump, 10 * ms}},
         {Pump::afterAStep}},
        {"each pump takes the passes: the next pump alone goes by the clock",
         {{pass}, {pump, 10 * ms}, {pump, 10 * ms}, {passEndingAStep}, {pump, 20 * ms}, {pump, 20 * ms}},
         {Pump::shut, Pump::byTheClock, Pump::afterAStep, Pump::tooSoon}},
        {"unpaced pumps once per interval",
         {{pump, 10 * ms}, {pump, 11 * ms}, {pump, 12 * ms - 1}, {pump, 12 * ms}, {pump, 13 * ms}},
         {Pump::byTheClock, Pump::tooSoon, Pump::tooSoon, Pump::byTheClock, Pump::tooSoon}},
        {"a key wait counts as a pump",
         {{keyWait, 10 * ms}, {pump, 11 * ms}, {pump, 12 * ms}},
         {Pump::tooSoon, Pump::byTheClock}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PumpGate gate;
        std::vector<Pump> pumps;
        for (const Step& step : c.steps) switch (step.action) {
                case pass: gate.paced(false); break;
                case passEndingAStep: gate.paced(true); break;
                case keyWait: gate.waited(step.at); break;
                case pump: {
                    bool asked = false;
                    const auto turn = gate.turn([&] {
                        asked = true;
                        return step.at;
                    });
                    if (!turn)
                        pumps.push_back(asked ? Pump::tooSoon : Pump::shut);
                    else {
                        EXPECT_EQ(turn->now, step.at);
                        pumps.push_back(turn->stepEnded ? Pump::afterAStep : Pump::byTheClock);
                    }
                    break;
                }
            }
        ASSERT_EQ(pumps.size(), c.pumps.size());
        for (std::size_t i = 0; i < pumps.size(); ++i)
            EXPECT_EQ(pumps[i], c.pumps[i])
                << "pump " << i + 1 << ": expected " << nameOf(c.pumps[i]) << ", got " << nameOf(pumps[i]);
    }
}

}  // namespace
}  // namespace whirl
