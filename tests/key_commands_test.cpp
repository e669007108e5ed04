#include "engine/key_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/memory_display.h"
#include "screen_reading.h"
#include "services/lifecycle.h"
#include "services/services.h"

namespace whirl {
namespace {

using readback::pixelsNotOf;
using readback::rowText;
using readback::wholeRow;

constexpr int markerX = 639, markerY = 0;

// Runs the whole program on the in-memory display. Keys come from the queue typed before the run
// and from scripted steps: one step at each completed frame, and one whenever the program waits
// for a key. When the script runs out, Esc ends the run.
struct Commands : ::testing::Test {
    MemoryDisplay display;
    std::unique_ptr<Services> services = std::make_unique<Services>(display);
    DrawingState state;
    std::deque<std::function<void()>> atFrameEnd;
    std::deque<std::function<void()>> atKeyWait;

    void SetUp() override {
        display.onFrameCompleted = [this] {
            if (atFrameEnd.empty()) return type(27);
            auto step = std::move(atFrameEnd.front());
            atFrameEnd.pop_front();
            step();
        };
        display.onWaitForKey = [this](KeyboardQueue&) {
            if (atKeyWait.empty()) return type("10\r");
            auto step = std::move(atKeyWait.front());
            atKeyWait.pop_front();
            step();
        };
    }

    void type(std::uint8_t code) { services->keyboard.push(KeyPress::character(code)); }
    void type(std::string_view text) {
        for (char c : text) type(static_cast<std::uint8_t>(c));
    }
    void runToTheEnd() {
        EXPECT_EQ(runProgram(*services, state, startEngine), 0);
        EXPECT_EQ(services->lifecycle.ending, Ending::esc);
    }
    void setMarker() { services->screen.row(markerY)[markerX] = 7; }
    bool markerStands() const { return services->screen.pixel(markerX, markerY) == 7; }

    // The base colour the next random number gives for the current arm count.
    int nextBaseColour() const {
        RandomState copy = services->random;
        long double draw = randomSingle(copy);
        return static_cast<int>(std::nearbyint(draw * (15 - state.lastArm) + 1.0L));
    }
};

TEST_F(Commands, TabCyclesTheModesWithNewColoursAndClears) {
    struct Expected {
        int baseColour = 0;
        std::uint32_t randomAfter = 0;
    };
    Expected expected;
    auto pressTab = [&] {
        expected.baseColour = nextBaseColour();
        RandomState copy = services->random;
        randomSingle(copy);
        expected.randomAfter = copy.value;
        setMarker();
        type(9);
    };
    auto check = [&](Integer mode) {
        EXPECT_EQ(state.traceMode, mode);
        EXPECT_EQ(state.baseColour, expected.baseColour) << "mode " << mode;
        EXPECT_EQ(services->random.value, expected.randomAfter) << "mode " << mode << ": one draw per Tab";
        EXPECT_FALSE(markerStands()) << "mode " << mode << ": not cleared";
        EXPECT_EQ(state.lastArm, 1);
        EXPECT_EQ(state.lengthFactor[0], std::bit_cast<Single>(0x3F7D70A4u));
        // The trace counters were reset; a completed frame in mode 1 then counts one tick.
        EXPECT_EQ(state.traceTick, mode == 1 ? 1 : 0) << "mode " << mode;
        EXPECT_EQ(state.traceBand, 0);
        // The trace modes draw no chain: at most the frame's one trace point.
        std::size_t painted = pixelsNotOf(services->screen, 0).size();
        if (mode == 0)
            EXPECT_GT(painted, 100u);
        else
            EXPECT_LE(painted, 1u) << "mode " << mode;
    };
    atFrameEnd = {pressTab,
                  [&] {
                      check(1);
                      pressTab();
                  },
                  [&] {
                      check(2);
                      pressTab();
                  },
                  [&] {
                      check(0);
                      type(27);
                  }};
    runToTheEnd();
    EXPECT_TRUE(atFrameEnd.empty());
    EXPECT_EQ(display.framesCompleted, 4);
}

TEST_F(Commands, EnterMakesANewPatternAndKeepsTheMode) {
    std::uint32_t before = 0;
    atFrameEnd = {[&] { type(9); },
                  [&] {
                      before = services->random.value;
                      state.traceTick = 50;
                      setMarker();
                      type(13);
                  },
                  [&] {
                      EXPECT_EQ(state.traceMode, 1);
                      EXPECT_EQ(state.traceTick, 1);
                      EXPECT_FALSE(markerStands());
                      // The new pattern took 2 + 4 x (lastArm + 1) numbers.
                      RandomState copy{before};
                      for (int n = 0; n < 2 + 4 * (state.lastArm + 1); ++n) randomSingle(copy);
                      EXPECT_EQ(services->random.value, copy.value);
                      type(27);
                  }};
    runToTheEnd();
    EXPECT_TRUE(atFrameEnd.empty());
}

TEST_F(Commands, OtherKeysAreConsumedOnePerPass) {
    services->keyboard.push(KeyPress::character('x'));
    services->keyboard.push(KeyPress::extended(72));
    services->keyboard.push(KeyPress::character(3));
    services->keyboard.push(KeyPress::extended(59));
    services->keyboard.push(KeyPress::character(10));
    type(27);
    runToTheEnd();
    // Esc is the sixth key string and was read after the sixth pass of two segments.
    EXPECT_EQ(display.segmentsPaced, 12);
    EXPECT_EQ(display.framesCompleted, 0);
    EXPECT_EQ(state.traceMode, 0);
    EXPECT_EQ(state.detail, 150);
    EXPECT_EQ(state.lastArm, 1);
}

TEST_F(Commands, DetailIsClampedToTenToFiveHundred) {
    struct Case {
        const char* typed;
        int detail;
    };
    for (Case c : {Case{"0", 10}, {"-5", 10}, {"9", 10}, {"10", 10}, {"37", 37}, {"500", 500}, {"501", 500}}) {
        services = std::make_unique<Services>(display);
        state = DrawingState{};
        type(' ');
        type(c.typed);
        type(13);
        type(27);
        runToTheEnd();
        EXPECT_EQ(state.detail, c.detail) << "typed " << c.typed;
        // The next frame's passes come from the new detail.
        EXPECT_EQ(state.stepsPerFrame, static_cast<int>(std::nearbyint(c.detail * 0.875))) << "typed " << c.typed;
    }
}

TEST_F(Commands, DetailDialogueRows) {
    auto answer = [&](const char* typed) {
        type(typed);
        type(13);
    };
    atFrameEnd = {[&] { type(' '); },
                  [&] {
                      EXPECT_EQ(state.detail, 42);
                      type(' ');
                  }};
    atKeyWait = {[&] {
                     // Right after start-up the dialogue stands below the six instruction lines.
                     EXPECT_EQ(rowText(services->screen, 7), wholeRow("Current detail: 150 "));
                     EXPECT_EQ(rowText(services->screen, 8).substr(0, 17), "    New detail:? ");
                     EXPECT_EQ(services->screen.textCursor.row, 8);
                     EXPECT_EQ(services->screen.textCursor.column, 18);
                     answer("42");
                 },
                 [&] {
                     // After a clear it stands in the top two rows, over the drawing.
                     EXPECT_EQ(rowText(services->screen, 1).substr(0, 19), "Current detail: 42 ");
                     EXPECT_EQ(rowText(services->screen, 2).substr(0, 17), "    New detail:? ");
                     answer("300");
                 }};
    runToTheEnd();
    EXPECT_TRUE(atKeyWait.empty());
    EXPECT_EQ(state.detail, 300);
}

}  // namespace
}  // namespace whirl
