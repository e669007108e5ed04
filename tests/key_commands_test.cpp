#include "engine/key_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/memory/memory_display.h"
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
            if (atFrameEnd.empty()) return type(characterCode::esc);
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
};

TEST_F(Commands, TabCyclesTheModesWithNewColoursAndClears) {
    // The clock reads midnight, so the seed is 0.0 and the three draws come from the states
    // 12820163, 6000250 and 1792853 (about 0.764, 0.358 and 0.107). With the two arms of the
    // start-up pattern each colour is the draw times 14, plus 1, rounded.
    struct Expected {
        Integer mode;
        Integer baseColour;
        std::uint32_t randomAfter;
    };
    constexpr Expected expected[] = {{1, 12, 12820163}, {2, 6, 6000250}, {0, 2, 1792853}};
    auto pressTab = [&] {
        setMarker();
        type(characterCode::tab);
    };
    auto check = [&](const Expected& e) {
        const Integer mode = e.mode;
        EXPECT_EQ(static_cast<Integer>(state.traceMode), mode);
        EXPECT_EQ(state.baseColour, e.baseColour) << "mode " << mode;
        EXPECT_EQ(services->random.value, e.randomAfter) << "mode " << mode << ": one draw per Tab";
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
                      check(expected[0]);
                      pressTab();
                  },
                  [&] {
                      check(expected[1]);
                      pressTab();
                  },
                  [&] {
                      check(expected[2]);
                      type(characterCode::esc);
                  }};
    runToTheEnd();
    EXPECT_TRUE(atFrameEnd.empty());
    EXPECT_EQ(display.framesCompleted, 4);
}

TEST_F(Commands, EnterMakesANewPatternAndKeepsTheMode) {
    std::uint32_t before = 0;
    atFrameEnd = {[&] { type(characterCode::tab); },
                  [&] {
                      before = services->random.value;
                      state.traceTick = 50;
                      setMarker();
                      type(characterCode::enter);
                  },
                  [&] {
                      EXPECT_EQ(static_cast<Integer>(state.traceMode), 1);
                      EXPECT_EQ(state.traceTick, 1);
                      EXPECT_FALSE(markerStands());
                      // The new pattern took 2 + 4 x (lastArm + 1) numbers.
                      RandomState copy{before};
                      for (int n = 0; n < 2 + 4 * (state.lastArm + 1); ++n) randomSingle(copy);
                      EXPECT_EQ(services->random.value, copy.value);
                      type(characterCode::esc);
                  }};
    runToTheEnd();
    EXPECT_TRUE(atFrameEnd.empty());
}

TEST_F(Commands, OtherKeysAreConsumedOnePerPass) {
    services->keyboard.push(KeyPress::character('x'));
    services->keyboard.push(KeyPress::extended(extendedCode::up));
    services->keyboard.push(KeyPress::character(characterCode::ctrlC));
    services->keyboard.push(KeyPress::extended(extendedCode::f1));
    services->keyboard.push(KeyPress::character(characterCode::ctrlJ));
    type(characterCode::esc);
    runToTheEnd();
    // Esc is the sixth key string and was read after the sixth pass of two segments.
    EXPECT_EQ(display.segmentsPaced, 12);
    EXPECT_EQ(display.framesCompleted, 0);
    EXPECT_EQ(static_cast<Integer>(state.traceMode), 0);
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
        type(characterCode::space);
        type(c.typed);
        type(characterCode::enter);
        type(characterCode::esc);
        runToTheEnd();
        EXPECT_EQ(state.detail, c.detail) << "typed " << c.typed;
        // The next frame's passes come from the new detail.
        EXPECT_EQ(state.stepsPerFrame, static_cast<int>(std::nearbyint(c.detail * 0.875))) << "typed " << c.typed;
    }
}

TEST_F(Commands, DetailDialogueRows) {
    auto answer = [&](const char* typed) {
        type(typed);
        type(characterCode::enter);
    };
    atFrameEnd = {[&] { type(characterCode::space); },
                  [&] {
                      EXPECT_EQ(state.detail, 42);
                      type(characterCode::space);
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
