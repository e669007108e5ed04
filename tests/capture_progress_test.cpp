// The progress line of long captures: its text, when it is shown, how rarely the clock is read,
// and that it leaves nothing behind.
#include "programs/whirl-capture/capture_progress.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

namespace whirl {
namespace {

// A clock that the test moves; every reading is counted.
CaptureProgress::Clock::time_point fakeTime{};
int clockReadings = 0;
CaptureProgress::Clock::time_point readFakeClock() {
    ++clockReadings;
    return fakeTime;
}

struct FakeClock : ::testing::Test {
    void SetUp() override {
        fakeTime = {};
        clockReadings = 0;
    }
    // Frames first..last completed, one every `each`.
    static void run(CaptureProgress& progress, std::uint64_t first, std::uint64_t last,
                    std::chrono::microseconds each) {
        for (std::uint64_t frame = first; frame <= last; ++frame) {
            fakeTime += each;
            progress.frameCompleted(frame);
        }
    }
};

TEST(ProgressLine, FramesRateAndTimeLeft) {
    struct Case {
        std::uint64_t completed, asked;
        double rate;
        const char* line;
    };
    for (Case c : {
             Case{0, 100, 0, "0/100 frames"},
             {1234, 100000, 7012.4, "1234/100000 frames, 7012 frames/s, 0:15 left"},  // 14.08 s, rounded up
             {50, 100, 10, "50/100 frames, 10 frames/s, 0:05 left"},
             {0, 100000, 10, "0/100000 frames, 10 frames/s, 2:46:40 left"},
             {100, 100, 5000, "100/100 frames, 5000 frames/s, 0:00 left"},
             {101, 100, 5000, "101/100 frames, 5000 frames/s, 0:00 left"},
             {1, std::numeric_limits<std::uint64_t>::max(), 1, "1/18446744073709551615 frames, 1 frames/s"},
         })
        EXPECT_EQ(progressLine(c.completed, c.asked, c.rate), c.line);
}

TEST(ProgressLine, FramesAskedForByTheScript) {
    KeyScript script;
    EXPECT_EQ(framesAskedFor(script), 0u);
    script.addFrames(300);
    script.addPress(KeyPress::character(9));
    script.addFrames(0);
    script.addFrames(700);
    EXPECT_EQ(framesAskedFor(script), 1000u);
    script.addFrames(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(framesAskedFor(script), std::numeric_limits<std::uint64_t>::max());
}

TEST_F(FakeClock, SilentForAQuarterSecondThenRewrittenInPlaceAndErased) {
    std::ostringstream terminal;
    CaptureProgress progress(terminal, 100000, readFakeClock);
    // 2,000 frames of 100 us: 0.2 s, too short to show anything.
    run(progress, 1, 2000, std::chrono::microseconds(100));
    EXPECT_EQ(terminal.str(), "");
    run(progress, 2001, 3000, std::chrono::microseconds(100));
    const std::string first = terminal.str();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.substr(0, 2), "\r2") << first;
    EXPECT_NE(first.find("/100000 frames, 10000 frames/s, 0:10 left"), std::string::npos) << first;
    // Then a few times a second: one second gives about four more lines.
    run(progress, 3001, 13000, std::chrono::microseconds(100));
    const std::string lines = terminal.str();
    int shown = 0;
    for (char c : lines) shown += c == '\r';
    EXPECT_GE(shown, 4);
    EXPECT_LE(shown, 6);
    EXPECT_EQ(lines.find('\n'), std::string::npos);
    // Erasing blanks the line and returns to its start.
    const std::size_t lastLine = lines.rfind('\r');
    const std::size_t length = lines.size() - lastLine - 1;
    progress.erase();
    EXPECT_EQ(terminal.str(), lines + "\r" + std::string(length, ' ') + "\r");
    progress.erase();
    EXPECT_EQ(terminal.str().size(), lines.size() + length + 2) << "a second erase writes nothing";
}

TEST_F(FakeClock, AShorterLineBlanksTheRestOfTheLongerOne) {
    std::ostringstream terminal;
    CaptureProgress progress(terminal, 1000000, readFakeClock);
    // Fast frames first, a rate of seven digits; then slow ones, and the rate has six.
    run(progress, 1, 300000, std::chrono::microseconds(1));
    const std::string fast = terminal.str();
    ASSERT_NE(fast.find(", 1000000 frames/s"), std::string::npos) << fast;
    const std::size_t longest = fast.size() - fast.rfind('\r') - 1;
    run(progress, 300001, 300100, std::chrono::milliseconds(10));
    const std::string all = terminal.str();
    const std::string last = all.substr(all.rfind('\r') + 1);
    EXPECT_EQ(last.size(), longest) << "'" << last << "'";
    EXPECT_EQ(last.back(), ' ');
    EXPECT_NE(last.find("left "), std::string::npos) << "'" << last << "'";
}

TEST_F(FakeClock, TheClockIsReadOnlyEverySoManyFrames) {
    std::ostringstream terminal;
    CaptureProgress progress(terminal, 2000000, readFakeClock);
    // Two seconds of 1 us frames: one reading every 64 frames, not one per frame.
    run(progress, 1, 2000000, std::chrono::microseconds(1));
    EXPECT_LE(clockReadings, 2000000 / 64 + 10);
    EXPECT_FALSE(terminal.str().empty());
    // Frames that become slow are soon looked at every time.
    const std::size_t shown = terminal.str().size();
    run(progress, 2000001, 2000064, std::chrono::milliseconds(100));
    EXPECT_GT(terminal.str().size(), shown);
    const int before = clockReadings;
    run(progress, 2000065, 2000074, std::chrono::milliseconds(100));
    EXPECT_EQ(clockReadings - before, 10);
}

TEST_F(FakeClock, NothingWhenNoFramesAreAskedFor) {
    std::ostringstream terminal;
    CaptureProgress progress(terminal, 0, readFakeClock);
    run(progress, 1, 100, std::chrono::milliseconds(50));
    progress.erase();
    EXPECT_EQ(terminal.str(), "");
}

}  // namespace
}  // namespace whirl
