/*
 * Checks how a run of the program ends: by Esc, by a run-time error, by the break exit or because
 * no display can be opened. Some tests call an ending directly through statusOf, which needs
 * openForText first so that there is a screen to report on; others go through runProgram, which
 * does the start-up itself. A MemoryDisplay stands in for the platform, and its hooks supply the
 * key at a wait or throw at the end of a frame. The results are then read back from the text rows,
 * standard output, the exit status and services->lifecycle.
 */
#include "services/lifecycle.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "engine/frame_loop.h"
#include "engine/key_commands.h"
#include "platform/memory/memory_display.h"
#include "screen_reading.h"
#include "services/console.h"
#include "services/services.h"

namespace whirl {
namespace {

using readback::rowText;
using readback::wholeRow;

// Both halves are padded to four upper-case hex digits, so CallSite{0x1A2B, 0x00C3} gives
// "1A2B:00C3": nine characters, which fit in text with the terminator.
std::string locationOf(CallSite site) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", unsigned{site.block}, unsigned{site.offset});
    return text;
}

std::string reportLine(std::string_view message, CallSite site) {
    return std::string(message) + " in module WHIRL    at address " + locationOf(site);
}

const std::string hitAnyKey = "Hit any key to return to system";

// The member order matters: services is built from display, so display has to be constructed
// before it and outlive it.
struct Endings : ::testing::Test {
    MemoryDisplay display;
    std::unique_ptr<Services> services = std::make_unique<Services>(display);
    DrawingState state;
    int waits = 0;
    bool sawHitAnyKey = false;

    void SetUp() override {
        // The wait shows the prompt on the row below the report and its empty row.
        display.onWaitForKey = [this](KeyboardQueue& queue) {
            ++waits;
            // Evaluated during the wait, because the display is closed by the time the ending
            // returns control to the test. The empty queue shows that keys typed earlier were
            // discarded before the wait began. The flag is assigned, not accumulated, so it
            // describes the latest wait.
            sawHitAnyKey = display.displayOpen && queue.empty() &&
                           rowText(services->screen, services->screen.textCursor.row).starts_with(hitAnyKey);
            queue.push(KeyPress::character('k'));
        };
    }

    // Calls an ending directly and returns the exit status it ends with.
    int statusOf(const std::function<void()>& ending) {
        // An ending leaves by throwing ProgramExit. Another exception type passes through and
        // fails the test in the framework, while a plain return is recorded as a failure and
        // yields -1, a status no test expects.
        try {
            ending();
        } catch (const ProgramExit& exit) {
            return exit.status;
        }
        ADD_FAILURE() << "the ending returned";
        return -1;
    }

    // The instructions take rows 1 to 6 and leave the cursor at row 7, column 1. The row numbers
    // in the tests that call this count from there.
    void openForText() {
        openScreen(services->screen, display);
        showInstructions(*services);
    }
};

TEST_F(Endings, ReportAtTheConsoleWaitsForANewKey) {
    openForText();
    services->keyboard.push(KeyPress::character('a'));
    // Esc is queued as well, to show that even this key neither ends the wait nor turns the error
    // into an Esc ending.
    services->keyboard.push(KeyPress::character(characterCode::esc));
    EXPECT_EQ(statusOf([&] { raiseRunTimeError(*services, illegalFunctionCall, CallSite{0x1A2B, 0x00C3}); }), 0);
    // The report opens with a line break, so from row 7 it leaves that row empty and prints on row
    // 8. Another empty row follows, then the prompt on row 10.
    EXPECT_EQ(rowText(services->screen, 7), wholeRow(""));
    EXPECT_EQ(rowText(services->screen, 8), wholeRow("Illegal function call in module WHIRL    at address 1A2B:00C3"));
    EXPECT_EQ(rowText(services->screen, 9), wholeRow(""));
    EXPECT_EQ(rowText(services->screen, 10), wholeRow(hitAnyKey));
    // During the wait the cursor was still on the prompt's row, as sawHitAnyKey requires; the move
    // to row 11 comes after the key.
    EXPECT_EQ(services->screen.textCursor.row, 11);
    EXPECT_EQ(services->screen.textCursor.column, 1);
    // The keys typed before the report did not end the wait; the one typed during it did.
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(sawHitAnyKey);
    EXPECT_TRUE(services->keyboard.empty());
    EXPECT_FALSE(display.displayOpen);
    EXPECT_EQ(services->lifecycle.pendingError, illegalFunctionCall);
    EXPECT_EQ(services->lifecycle.ending, Ending::error);
}

TEST_F(Endings, MessagesAndTheUnprintableError) {
    struct Case {
        int number;
        std::string_view message;
    };
    // The first element has to name Case: the list's element type is deduced from it, and the bare
    // braces after it contribute nothing to that deduction.
    for (Case c : {Case{5, "Illegal function call"},
                   {6, "Overflow"},
                   {7, "Out of memory"},
                   {11, "Division by zero"},
                   {62, "Input past end of file"},
                   {0, "Unprintable error"},
                   {1, "Unprintable error"},
                   {99, "Unprintable error"},
                   {255, "Unprintable error"}}) {
        EXPECT_EQ(errorMessage(c.number), c.message) << "error " << c.number;
    }
    openForText();
    EXPECT_EQ(statusOf([&] { raiseRunTimeError(*services, 99, CallSite{0x0000, 0xFEDC}); }), 0);
    EXPECT_EQ(rowText(services->screen, 8), wholeRow("Unprintable error in module WHIRL    at address 0000:FEDC"));
}

TEST_F(Endings, BreakFollowsTheTypedText) {
    openForText();
    printText(*services, "    New detail:? 12");
    services->keyboard.push(KeyPress::character('9'));
    EXPECT_EQ(statusOf([&] { breakProgram(*services); }), 0);
    // Unlike an error report, the break text has no line break before it and continues on the row
    // of the typed text, so the prompt comes as early as row 8.
    EXPECT_EQ(rowText(services->screen, 7), wholeRow("    New detail:? 12*Break*"));
    EXPECT_EQ(rowText(services->screen, 8), wholeRow(hitAnyKey));
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(sawHitAnyKey);
    EXPECT_EQ(services->lifecycle.ending, Ending::breakExit);
    EXPECT_NE(services->lifecycle.pendingError, 0);
}

TEST_F(Endings, EveryEndingOfARunGivesStatusZero) {
    struct Case {
        const char* name;
        std::function<void()> atFirstFrameEnd;  // nothing: Esc is typed before the run
        Ending ending;
        int waits;
    };
    // Built once, outside the hook, so that the site it records can be compared with the address
    // in the report.
    const RunTimeError fault(overflowError);
    const std::vector<Case> cases{
        {"Esc", nullptr, Ending::esc, 0},
        {"run-time error", [&] { throw fault; }, Ending::error, 1},
        {"break exit", [&] { breakProgram(*services); }, Ending::breakExit, 1},
    };
    for (const Case& c : cases) {
        // A new Services drops the keys, lifecycle and screen of the previous case. The break hook
        // dereferences services when it is called, so it acts on the new object.
        services = std::make_unique<Services>(display);
        waits = 0;
        if (c.atFirstFrameEnd)
            display.onFrameCompleted = c.atFirstFrameEnd;
        else
            services->keyboard.push(KeyPress::character(characterCode::esc));
        EXPECT_EQ(runProgram(*services, state, startEngine), 0) << c.name;
        EXPECT_EQ(services->lifecycle.ending, c.ending) << c.name;
        EXPECT_EQ(waits, c.waits) << c.name;
        EXPECT_FALSE(display.displayOpen) << c.name;
        display.onFrameCompleted = nullptr;
    }
    // The error's report stands below the start-up lines, painted over the drawing.
    EXPECT_EQ(rowText(services->screen, 7).substr(0, 7), "*Break*");
    // The row checked just before belongs to the last case, the break exit. The error needs a run
    // of its own to have its screen inspected.
    services = std::make_unique<Services>(display);
    display.onFrameCompleted = [&] { throw fault; };
    runProgram(*services, state, startEngine);
    // Prefixes are compared instead of whole rows, since pixels of the drawing can remain to the
    // right of the text.
    EXPECT_TRUE(rowText(services->screen, 8).starts_with(reportLine("Overflow", fault.site)));
    EXPECT_TRUE(rowText(services->screen, 10).starts_with(hitAnyKey));
}

TEST_F(Endings, AFailedAllocationIsReportedAtItsLocationOfEveryBuild) {
    display.consoleOutput = false;
    // std::bad_alloc carries no call site, so the report shows a fixed address instead of the
    // place of the throw.
    display.onFrameCompleted = [] { throw std::bad_alloc(); };
    EXPECT_EQ(runProgram(*services, state, startEngine), 0);
    EXPECT_TRUE(display.standardOutput.ends_with("\r\nOut of memory in module WHIRL    at address 39A3:0031\r\n"))
        << display.standardOutput;
}

TEST_F(Endings, RedirectedOutputGetsTheReportAndThereIsNoWait) {
    const RunTimeError fault(divisionByZero);
    display.consoleOutput = false;
    display.onFrameCompleted = [&] { throw fault; };
    const int status = runProgram(*services, state, startEngine);
    const std::string& written = display.standardOutput;
    EXPECT_EQ(status, 0);
    // The whole output is compared, which also proves that no prompt follows the report. The
    // second line break after "to begin" is the one that opens the report.
    EXPECT_EQ(written,
              "Press [Esc] to exit\r\nPress [Enter] to change\r\nPress [Space] to set detail\r\nPress [Tab] to set "
              "mode\r\n\r\nPress [Enter] now to begin\r\n\r\n" +
                  reportLine("Division by zero", fault.site) + "\r\n");
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(services->screen.textCursor.row, 1);
    EXPECT_FALSE(display.displayOpen);
}

TEST_F(Endings, RedirectedInputPaintsTheReportWithoutAWait) {
    openForText();
    // Set directly on the flags because this test bypasses runProgram. The output is still the
    // console, so the report is painted, but the prompt is left out along with the wait.
    services->flags.consoleInput = false;
    EXPECT_EQ(statusOf([&] { raiseRunTimeError(*services, outOfMemory, CallSite{0xABCD, 0x0001}); }), 0);
    EXPECT_EQ(rowText(services->screen, 8), wholeRow("Out of memory in module WHIRL    at address ABCD:0001"));
    EXPECT_EQ(rowText(services->screen, 9), wholeRow(""));
    EXPECT_EQ(rowText(services->screen, 10), wholeRow(""));
    EXPECT_EQ(waits, 0);
    EXPECT_FALSE(display.displayOpen);
}

// The report stays, but a launcher must be able to tell the failure from an ending.
TEST_F(Endings, NoDisplayEndsWithTheReportOnStandardOutputAndStatusOne) {
    display.displayAvailable = false;
    const int status = runProgram(*services, state, startEngine);
    const std::string& written = display.standardOutput;
    EXPECT_EQ(status, displayFailedStatus);
    const std::string prefix = "\r\nIllegal function call in module WHIRL    at address ";
    // The 11 characters are nine of location and two of line break. This is an ASSERT because the
    // substr calls below throw if the text is shorter than their start position.
    ASSERT_EQ(written.size(), prefix.size() + 11) << written;
    EXPECT_EQ(written.substr(0, prefix.size()), prefix);
    // The block half is predictable: folding the hash xors its halves, 0xB646 ^ 0xEE1A = 0x585C.
    // The offset half is checked for its form alone.
    const std::string location = written.substr(prefix.size(), 9);
    for (std::size_t i = 0; i < location.size(); ++i) {
        const auto c = static_cast<unsigned char>(location[i]);
        EXPECT_TRUE(i == 4 ? c == ':' : std::isxdigit(c) && !std::islower(c)) << location;
    }
    // openScreen raised it: the block is that of screen.cpp (FNV-1a 0xB646EE1A, folded).
    EXPECT_EQ(location.substr(0, 5), "585C:");
    EXPECT_EQ(written.substr(prefix.size() + 9), "\r\n");
    EXPECT_EQ(waits, 0);
}

TEST_F(Endings, StartUpZeroesTheStateAndSeedsFromTheClock) {
    // Values other than zero are planted first, so that the zeroes expected after the run prove
    // that start-up cleared these fields.
    state.traceMode = TraceMode::tip;
    state.traceTick = 300;
    state.traceBand = 9;
    state.stepIndex = 77;
    // A fixed clock makes the seed, and with it the expected random value, the same on each run.
    display.clock = {12, 0, 0, 50};
    services->keyboard.push(KeyPress::character(characterCode::esc));
    EXPECT_EQ(runProgram(*services, state, startEngine), 0);
    EXPECT_EQ(static_cast<Integer>(state.traceMode), 0);
    EXPECT_EQ(state.traceTick, 0);
    EXPECT_EQ(state.traceBand, 0);
    EXPECT_EQ(state.detail, 150);
    EXPECT_EQ(state.lastArm, 1);
    EXPECT_EQ(state.baseColour, 4);
    EXPECT_EQ(state.stepsPerFrame, 131);
    EXPECT_EQ(services->random.value, 0x58F500u);
    // Esc prints nothing: the cursor stays below the start-up lines.
    EXPECT_EQ(services->screen.textCursor.row, 7);
    EXPECT_EQ(services->screen.textCursor.column, 1);
    EXPECT_EQ(services->lifecycle.pendingError, 0);
}

}  // namespace
}  // namespace whirl
