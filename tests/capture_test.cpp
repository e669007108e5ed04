// The headless runner through its in-process entry: the key script's timing, the capture moment
// and the state it reports.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "capture_test_support.h"
#include "programs/whirl-capture/key_script.h"
#include "programs/whirl-capture/state_json.h"
#include "services/numeric.h"
#include "services/random.h"

namespace whirl {
namespace {

using namespace capture_testing;

constexpr Single startTurn = std::bit_cast<Single>(0x40060A93u);
constexpr Single startDrift = std::bit_cast<Single>(0x3A83126Fu);

std::string hexesOf(Single value, int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) text += (i ? ", " : "") + hexOf(value);
    return text + "]";
}

TEST(CaptureState, TheStartUpFrames) {
    const Single drifted = roundToSingle(widen(startTurn) + widen(startDrift));
    const Single driftedTwice = roundToSingle(widen(drifted) + widen(startDrift));
    struct Case {
        const char* script;
        long frames;
        Single turn, eraseTurn;
    };
    // No script, "frames 0" and a lone frames line: each captured at the frame end that ends it.
    for (Case c : {Case{"", 1, drifted, startTurn},
                   {"frames 0\n", 1, drifted, startTurn},
                   {"frames 1\n", 1, drifted, startTurn},
                   {"# two\n\nframes 2\n", 2, driftedTwice, drifted},
                   {"frames 1\nframes 1\n", 2, driftedTwice, drifted}}) {
        std::string json = stateOf(c.script);
        SCOPED_TRACE(c.script);
        EXPECT_EQ(field(json, "framesCompleted"), std::to_string(c.frames));
        EXPECT_EQ(field(json, "detail"), "150");
        EXPECT_EQ(field(json, "lastArm"), "1");
        EXPECT_EQ(field(json, "baseColour"), "4");
        EXPECT_EQ(field(json, "stepsPerFrame"), "131");
        EXPECT_EQ(field(json, "traceMode"), "0");
        EXPECT_EQ(field(json, "lengthFactor"), R"(["3F7D70A4", "3F7D70A4"])");
        EXPECT_EQ(field(json, "drift"), R"(["3A83126F", "3A83126F"])");
        EXPECT_EQ(field(json, "eraseLengthFactor"), R"(["3F7D70A4", "3F7D70A4"])");
        EXPECT_EQ(field(json, "turn"), hexesOf(c.turn, 2));
        EXPECT_EQ(field(json, "eraseTurn"), hexesOf(c.eraseTurn, 2));
        // 12:00:00.50 is 43200.5 seconds, which seeds the state 0x58F500; start-up draws nothing.
        EXPECT_EQ(field(json, "randomState"), "5829888");
        EXPECT_EQ(field(json, "textCursor"), R"({"row": 7, "column": 1})");
        EXPECT_EQ(field(json, "keyLabelLine"), "false");
        EXPECT_EQ(field(json, "ending"), R"("none")");
    }
}

TEST(CaptureState, TheWholeObjectInItsOrder) {
    std::string json = stateOf("frames 1\n");
    const char* keys[] = {"framesCompleted", "detail",       "lastArm",   "baseColour",
                          "stepsPerFrame",   "traceMode",    "traceTick", "traceBand",
                          "lengthFactor",    "turn",         "drift",     "eraseLengthFactor",
                          "eraseTurn",       "drawPen",      "erasePen",  "randomState",
                          "textCursor",      "keyLabelLine", "ending"};
    std::size_t at = 0;
    for (const char* key : keys) {
        std::size_t found = json.find(std::string("\"") + key + "\": ", at);
        ASSERT_NE(found, std::string::npos) << key << " missing or out of order";
        at = found;
    }
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.substr(json.size() - 2), "}\n");
    // After a whole frame both pens stand at the chain's tip: the erase pen retraced the same chain.
    EXPECT_EQ(field(json, "drawPen"), field(json, "erasePen"));
}

TEST(CaptureState, SpaceWaitsAtThePromptWithTheFirstPenPositions) {
    // Space is polled after the first pass (the hub and one segment of arm 1); the prompt then
    // waits with an empty queue, which is the capture moment.
    std::string json = stateOf("key Space\n");
    EXPECT_EQ(field(json, "framesCompleted"), "0");
    EXPECT_EQ(field(json, "drawPen"), "{\"x\": " + hexOf(270.49997f) + ", \"y\": " + hexOf(154.26349f) +
                                          ", \"heading\": " + hexOf(5.7595873f) + ", \"length\": " + hexOf(98.01f) +
                                          "}");
    EXPECT_EQ(field(json, "erasePen"), field(json, "drawPen"));
    // "Current detail: 150 " on row 7, then "    New detail:? " on row 8: typing starts in column 18.
    EXPECT_EQ(field(json, "textCursor"), R"({"row": 8, "column": 18})");
    EXPECT_EQ(field(json, "ending"), R"("none")");
}

TEST(CaptureState, ADetailTypedAtThePrompt) {
    struct Case {
        const char* script;
        const char* detail;
        const char* steps;
        long frames;
    };
    for (Case c : {// All queued at once: the value is taken, then one frame completes.
                   Case{"key Space\ntext 20\nkey Enter\nframes 1\n", "20", "18", 1},
                   // The prompt waits with an empty queue: "frames 5" counts as done at once.
                   {"key Space\nframes 5\ntext 40\nkey Enter\nframes 2\n", "40", "35", 2},
                   // Clamped to 10..500.
                   {"key Space\ntext 9\nkey Enter\nframes 1\n", "10", "9", 1},
                   {"key Space\ntext 999\nkey Enter\nframes 1\n", "500", "438", 1}}) {
        SCOPED_TRACE(c.script);
        std::string json = stateOf(c.script);
        EXPECT_EQ(field(json, "detail"), c.detail);
        EXPECT_EQ(field(json, "stepsPerFrame"), c.steps);
        EXPECT_EQ(field(json, "framesCompleted"), std::to_string(c.frames));
        // restartDisplay cleared the screen, which homes the text cursor.
        EXPECT_EQ(field(json, "textCursor"), R"({"row": 1, "column": 1})");
    }
}

TEST(CaptureState, TabIntoEachTraceMode) {
    struct Case {
        const char* script;
        const char* mode;
        const char* tick;
        long frames;
    };
    for (Case c : {Case{"key Tab\nframes 1\n", "1", "1", 1},
                   {"key Tab\nkey Tab\nframes 1\n", "2", "0", 1},
                   {"key Tab\nkey Tab\nkey Tab\nframes 1\n", "0", "0", 1},
                   {"key Tab\nframes 7\n", "1", "7", 7},
                   // Keys after the last frames line act until the next frame end.
                   {"frames 2\nkey Tab\n", "1", "1", 3},
                   {"frames 2\nkey Tab\nframes 0\n", "1", "1", 3}}) {
        SCOPED_TRACE(c.script);
        std::string json = stateOf(c.script);
        EXPECT_EQ(field(json, "traceMode"), c.mode);
        EXPECT_EQ(field(json, "traceTick"), c.tick);
        EXPECT_EQ(field(json, "traceBand"), "0");
        EXPECT_EQ(field(json, "framesCompleted"), std::to_string(c.frames));
    }
}

TEST(CaptureState, EveryTabDrawsOneRandomNumber) {
    // pickBaseColour draws one number per Tab; the generator's state moves on accordingly.
    RandomState random;
    seedRandom(random, 43200.5);
    std::string script;
    for (int tabs = 1; tabs <= 3; ++tabs) {
        randomSingle(random);
        script += "key Tab\n";
        std::string json = stateOf(script + "frames 1\n");
        EXPECT_EQ(field(json, "randomState"), std::to_string(random.value)) << tabs << " tabs";
    }
}

TEST(CaptureState, EscEndsTheProgramMidFrame) {
    struct Case {
        const char* script;
        long frames;
    };
    for (Case c : {Case{"key Esc\n", 0},
                   {"frames 2\nkey Esc\n", 2},
                   {"key Esc\nframes 10\n", 0},
                   {"key Up\nkey Down\nkey Esc\nkey Tab\n", 0}}) {
        SCOPED_TRACE(c.script);
        std::string json = stateOf(c.script);
        EXPECT_EQ(field(json, "ending"), R"("esc")");
        EXPECT_EQ(field(json, "framesCompleted"), std::to_string(c.frames));
        EXPECT_EQ(field(json, "traceMode"), "0");
    }
}

TEST(CaptureState, TheBreakExitWaitsForItsKey) {
    // Ctrl+C at the prompt: "*Break*" after the typed 12, then the key wait, where the exhausted
    // script takes the capture before the line end that follows.
    std::string json = stateOf("key Space\ntext 12\nkey Ctrl+C\n");
    EXPECT_EQ(field(json, "ending"), R"("break")");
    EXPECT_EQ(field(json, "textCursor"), R"({"row": 9, "column": 32})");
    EXPECT_EQ(field(json, "detail"), "150");
    // A key for the wait lets the program give the display back.
    json = stateOf("key Space\ntext 12\nkey Ctrl+Break\nframes 3\nkey Enter\n");
    EXPECT_EQ(field(json, "ending"), R"("break")");
    EXPECT_EQ(field(json, "textCursor"), R"({"row": 10, "column": 1})");
}

TEST(CaptureState, KeysBeyondTheQueueWaitInTheRunner) {
    // 2000 ignored keys, one per pass, then Tab: 15 frames of 131 passes take 1965 of them and
    // the 16th frame is abandoned at its 36th pass; the last 5 frames are in the scrolling trace.
    std::string script = "text " + std::string(2000, 'a') + "\nkey Tab\nframes 20\n";
    std::string json = stateOf(script);
    EXPECT_EQ(field(json, "framesCompleted"), "20");
    EXPECT_EQ(field(json, "traceMode"), "1");
    EXPECT_EQ(field(json, "traceTick"), "5");
}

TEST(CaptureState, AnEndingDiscardsTheKeysWaitingInTheRunner) {
    // The break exit discards every key typed so far, including those beyond the queue's capacity
    // (more than two queues full, as each of its two discards empties a full queue): the wait
    // that follows finds nothing and is the capture moment.
    std::string script = "key Space\nkey Ctrl+C\ntext " + std::string(3000, 'x') + "\n";
    std::string json = stateOf(script);
    EXPECT_EQ(field(json, "ending"), R"("break")");
    EXPECT_EQ(field(json, "textCursor"), R"({"row": 9, "column": 32})");
}

TEST(CaptureState, TheClockSeedsTheGenerator) {
    // 00:00:00.00 seeds with 0.0, which sets the state to 0; 23:59:59.99 is 86399.9921875 s.
    double seconds[] = {0.0, 43200.5, 86399.9921875};
    const char* clocks[] = {"00:00:00.00", "12:00:00.50", "23:59:59.99"};
    for (int i = 0; i < 3; ++i) {
        RandomState random;
        seedRandom(random, seconds[i]);
        Outcome outcome = capture({"--clock", clocks[i], "--state", "-"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(field(outcome.out, "randomState"), std::to_string(random.value)) << clocks[i];
    }
}

TEST(CaptureState, WithoutAClockTheRealOneIsUsed) {
    Outcome outcome = capture({"--state", "-"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(field(outcome.out, "framesCompleted"), "1");
    // Whatever the time, bits 0..7 of the seeded state stay 0.
    EXPECT_EQ(std::stol(field(outcome.out, "randomState")) % 256, 0);
}

TEST(CaptureState, KeyNames) {
    struct Case {
        const char* name;
        KeyPress press;
    };
    for (Case c : {Case{"Esc", KeyPress::character(characterCode::esc)},
                   {"Enter", KeyPress::character(characterCode::enter)},
                   {"Space", KeyPress::character(characterCode::space)},
                   {"Tab", KeyPress::character(characterCode::tab)},
                   {"Backspace", KeyPress::character(characterCode::backspace)},
                   {"Up", KeyPress::extended(extendedCode::up)},
                   {"Down", KeyPress::extended(extendedCode::down)},
                   {"Left", KeyPress::extended(extendedCode::left)},
                   {"Right", KeyPress::extended(extendedCode::right)},
                   {"Home", KeyPress::extended(extendedCode::home)},
                   {"End", KeyPress::extended(extendedCode::end)},
                   {"PageUp", KeyPress::extended(extendedCode::pageUp)},
                   {"PageDown", KeyPress::extended(extendedCode::pageDown)},
                   {"Insert", KeyPress::extended(extendedCode::insert)},
                   {"Delete", KeyPress::extended(extendedCode::deleteKey)},
                   {"F1", KeyPress::extended(extendedCode::f1)},
                   {"F10", KeyPress::extended(extendedCode::f10)},
                   {"F11", KeyPress::extended(extendedCode::f11)},
                   {"F12", KeyPress::extended(extendedCode::f12)},
                   {"Shift+Tab", KeyPress::extended(extendedCode::shiftTab)},
                   {"Ctrl+Left", KeyPress::extended(extendedCode::ctrlLeft)},
                   {"Ctrl+Right", KeyPress::extended(extendedCode::ctrlRight)},
                   {"Ctrl+End", KeyPress::extended(extendedCode::ctrlEnd)},
                   {"Ctrl+A", KeyPress::character(characterCode::ctrlA)},
                   {"Ctrl+C", KeyPress::character(characterCode::ctrlC)},
                   {"Ctrl+Z", KeyPress::character(characterCode::ctrlZ)},
                   {"Ctrl+Break", KeyPress::breakKey()},
                   {"esc", KeyPress::character(characterCode::esc)},
                   {"ctrl+right", KeyPress::extended(extendedCode::ctrlRight)}}) {
        auto press = keyPressNamed(c.name);
        ASSERT_TRUE(press.has_value()) << c.name;
        EXPECT_EQ(*press, c.press) << c.name;
    }
    for (const char* unknown : {"F0", "F13", "F01", "Ctrl+", "Ctrl+1", "Ctrl+AB", "Escape", "", "Shift+Up"})
        EXPECT_FALSE(keyPressNamed(unknown).has_value()) << unknown;
}

TEST(CaptureState, EndingsAndArraysNotAllocated) {
    MemoryDisplay display;
    auto services = std::make_unique<Services>(display);
    DrawingState state;
    state.lastArm = 3;
    struct Case {
        Ending ending;
        int pendingError;
        const char* text;
    };
    for (Case c : {Case{Ending::none, 0, R"("none")"},
                   {Ending::esc, 0, R"("esc")"},
                   {Ending::error, 6, R"("error 6")"},
                   {Ending::error, 62, R"("error 62")"},
                   {Ending::breakExit, -1, R"("break")"}}) {
        services->lifecycle.ending = c.ending;
        services->lifecycle.pendingError = c.pendingError;
        std::string json = stateJson(*services, state, 7);
        EXPECT_EQ(field(json, "ending"), c.text);
        // An ending between the release of the arrays and their allocation finds none.
        EXPECT_EQ(field(json, "turn"), "[]");
        EXPECT_EQ(field(json, "framesCompleted"), "7");
    }
}

TEST(CaptureScript, TextKeepsEveryByteAfterTheSingleBlank) {
    std::istringstream in("text  a#b \r\ntext\n   char 65  \n\text 255\nframes 0\n");
    KeyScript script;
    std::string error;
    ASSERT_TRUE(parseKeyScript(in, script, error)) << error;
    std::vector<KeyPress> expected;
    for (char c : std::string(" a#b ")) expected.push_back(KeyPress::character(static_cast<std::uint8_t>(c)));
    expected.push_back(KeyPress::character(65));
    expected.push_back(KeyPress::extended(255));
    EXPECT_EQ(std::vector<KeyPress>(script.presses.begin(), script.presses.end()), expected);
    ASSERT_EQ(script.framesLines.size(), 1u);
    EXPECT_EQ(script.framesLines.back().pressesBefore, expected.size());
}

}  // namespace
}  // namespace whirl
