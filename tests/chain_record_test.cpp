// The erase pen taken from the record of the previous frame's draw pen: when the record is used,
// and that a run which uses it draws, walks and ends exactly like one that computes every erase
// pen, through every kind of interruption.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/frame_loop.h"
#include "platform/memory/memory_display.h"
#include "services/lifecycle.h"
#include "services/services.h"

namespace whirl {
namespace {

std::uint32_t bitsOf(Single value) { return std::bit_cast<std::uint32_t>(value); }

std::array<std::uint32_t, 4> bitsOf(const Pen& pen) {
    return {bitsOf(pen.x), bitsOf(pen.y), bitsOf(pen.heading), bitsOf(pen.length)};
}

// The erase pen at the end of a whole frame, walked from frameOrigin with eraseTurn and
// eraseLengthFactor.
Pen computedErasePen(const DrawingState& state) {
    Pen pen = frameOrigin;
    for (int step = 1; step <= state.stepsPerFrame; ++step)
        for (int arm = 0; arm <= state.lastArm; ++arm) {
            const SineCosine direction = sineAndCosine(widen(pen.heading));
            pen = {roundToSingle(widen(pen.x) + direction.sine * widen(pen.length)),
                   roundToSingle(widen(pen.y) + direction.cosine * widen(pen.length)),
                   roundToSingle(widen(state.eraseTurn[arm]) + widen(pen.heading)),
                   roundToSingle(widen(state.eraseLengthFactor[arm]) * widen(pen.length))};
        }
    return pen;
}

struct RecordCase {
    const char* name;
    bool frameBefore;  // one frame completes before the change
    void (*change)(DrawingState&, Services&);
    bool used;
    Integer detail = 20;  // 10 passes of five arms
};

void nothing(DrawingState&, Services&) {}

const std::vector<RecordCase> recordCases{
    {"the first frame", false, nothing, false},
    {"after a completed frame", true, nothing, true},
    {"an ignored key during the frame", true,
     [](DrawingState&, Services& s) { s.keyboard.push(KeyPress::character('x')); }, true},
    {"a new detail with the same passes (21 x 0.5 rounds to 10)", true,
     [](DrawingState& d, Services&) { d.detail = 21; }, true},
    {"a new detail with other passes", true, [](DrawingState& d, Services&) { d.detail = 22; }, false},
    {"fewer arms with the same passes", true,
     [](DrawingState& d, Services&) {
         d.lastArm = 3;
         d.detail = 16;
     },
     false},
    {"after a frame cut short by Tab", true,
     [](DrawingState& d, Services& s) {
         s.keyboard.push(KeyPress::character(9));
         ASSERT_EQ(runFrame(d, s), ControlEntry::restartDisplay);
     },
     false},
    {"after a frame cut short by Tab and a completed one", true,
     [](DrawingState& d, Services& s) {
         s.keyboard.push(KeyPress::character(9));
         ASSERT_EQ(runFrame(d, s), ControlEntry::restartDisplay);
         ASSERT_EQ(runFrame(d, s), ControlEntry::beginFrame);
     },
     true},
    {"an erase turn one unit in the last place away", true,
     [](DrawingState& d, Services&) { d.eraseTurn[4] = std::nextafter(d.eraseTurn[4], 100.0f); }, false},
    {"an erase length factor one unit in the last place away", true,
     [](DrawingState& d, Services&) { d.eraseLengthFactor[2] = std::nextafter(d.eraseLengthFactor[2], 0.0f); }, false},
    {"a new pattern with the same arms, erasing nothing yet", true,
     [](DrawingState& d, Services&) {
         releaseArms(d);
         allocateArms(d);
         for (int arm = 0; arm <= d.lastArm; ++arm) {
             d.turn[arm] = d.eraseTurn[arm] = 1.5f + 0.25f * static_cast<Single>(arm);
             d.lengthFactor[arm] = d.eraseLengthFactor[arm] = 0.98f;
             d.drift[arm] = 0.002f;
         }
     },
     false},
    {"more segments than the record holds", true, [](DrawingState& d, Services&) { d.detail = 5000; }, false},
    {"exactly as many segments as the record holds (250 passes of five arms)", true, nothing, true, 500},
    {"one pass more than the record holds", true, nothing, false, 502},
};

TEST(ChainRecord, UsedOnlyWhenTheEraseTurnsAndFactorsAreThoseThePreviousFrameDrewWith) {
    for (const RecordCase& c : recordCases) {
        SCOPED_TRACE(c.name);
        MemoryDisplay display;
        auto services = std::make_unique<Services>(display);
        services->screen.open = true;
        auto state = std::make_unique<DrawingState>();
        state->detail = c.detail;
        state->lastArm = 4;
        state->baseColour = 3;
        allocateArms(*state);
        const Single turns[] = {2.0943954f, 1.3f, 0.5f, 2.7f, 0.04f};
        for (int arm = 0; arm <= 4; ++arm) {
            state->turn[arm] = state->eraseTurn[arm] = turns[arm];
            state->lengthFactor[arm] = state->eraseLengthFactor[arm] = 0.97f;
            state->drift[arm] = 0.01f;
        }
        if (c.frameBefore) {
            ASSERT_EQ(runFrame(*state, *services), ControlEntry::beginFrame);
        }
        c.change(*state, *services);
        if (::testing::Test::HasFatalFailure()) return;

        beginFrame(*state);
        const Pen computed = computedErasePen(*state);
        EXPECT_EQ(erasePenRepeatsRecord(*state), c.used);
        // A pen that no walk reaches stands in the record's last slot: the frame ends with it
        // exactly when it takes its erase pen from the record.
        const int segments = state->stepsPerFrame * (state->lastArm + 1);
        const Pen marker{-1.0f, -2.0f, -3.0f, -4.0f};
        if (segments <= maximumSegmentsPerFrame) state->chainRecord.pens[segments - 1] = marker;
        ASSERT_EQ(runFrame(*state, *services), ControlEntry::beginFrame);
        EXPECT_EQ(bitsOf(state->erasePen), bitsOf(c.used ? marker : computed));
    }
}

// The record holds the draw pen's lengths as well, which repeat only with the same length factors:
// a draw pen whose factors alone changed (the erase pen's are those of the record) must not take
// them from there.
TEST(ChainRecord, ADrawPenWithOtherLengthFactorsDrawsAsOneThatComputesItsPens) {
    auto frameAfterTheChange = [](bool useRecord) {
        MemoryDisplay display;
        auto services = std::make_unique<Services>(display);
        services->screen.open = true;
        auto state = std::make_unique<DrawingState>();
        state->detail = 20;
        state->lastArm = 4;
        state->baseColour = 3;
        allocateArms(*state);
        for (int arm = 0; arm <= 4; ++arm) {
            state->turn[arm] = state->eraseTurn[arm] = 0.5f + 0.7f * static_cast<Single>(arm);
            state->lengthFactor[arm] = state->eraseLengthFactor[arm] = 0.97f;
            state->drift[arm] = 0.01f;
        }
        EXPECT_EQ(runFrame(*state, *services), ControlEntry::beginFrame);
        state->lengthFactor[2] = 0.9f;
        if (!useRecord) state->chainRecord.complete = false;
        EXPECT_EQ(runFrame(*state, *services), ControlEntry::beginFrame);
        return std::pair{bitsOf(state->drawPen), services->screen.pixels};
    };
    const auto fromRecord = frameAfterTheChange(true), computed = frameAfterTheChange(false);
    EXPECT_EQ(fromRecord.first, computed.first);
    EXPECT_TRUE(fromRecord.second == computed.second) << "the surfaces differ";
}

// Keys typed at chosen passes, and the pens after every pass, the surface and the turns after
// every frame end.
class InterruptingDisplay : public MemoryDisplay {
public:
    struct Interruption {
        int framesBefore;  // completed frames since the previous interruption
        int pass;          // 0: the frame's last pass
        std::string keys;
        bool cutsTheFrame;
    };

    InterruptingDisplay(std::vector<Interruption> plan, bool useRecord) : interruptions(std::move(plan)) {
        onFrameCompleted = [this, useRecord] {
            // Without a complete record every erase pen is computed.
            if (!useRecord) state->chainRecord.complete = false;
            if (erasePenRepeatsRecord(*state)) ++framesFromRecord;
            ++framesSince;
            passInFrame = 0;
            frameEnds.push_back(surfaceHash());
            for (int arm = 0; arm <= state->lastArm; ++arm)
                frameEnds.push_back(bitsOf(state->turn[arm]) ^ std::uint64_t{bitsOf(state->eraseTurn[arm])} << 32);
        };
        onWaitForKey = [](KeyboardQueue& queue) {
            ADD_FAILURE() << "the program waited for a key that was never typed";
            queue.endRequested = true;
        };
    }

    void pace(int segments) override {
        MemoryDisplay::pace(segments);
        ++passInFrame;
        for (const Pen& pen : {state->drawPen, state->erasePen})
            for (std::uint32_t bits : bitsOf(pen)) passes.push_back(bits);
        if (next == interruptions.size()) return;
        const Interruption& due = interruptions[next];
        const int pass = due.pass == 0 ? state->stepsPerFrame : due.pass;
        if (framesSince < due.framesBefore || passInFrame != pass) return;
        for (char key : due.keys) services->keyboard.push(KeyPress::character(static_cast<std::uint8_t>(key)));
        ++next;
        framesSince = 0;
        if (due.cutsTheFrame) passInFrame = 0;
    }

    std::uint64_t surfaceHash() const {
        std::uint64_t hash = 0xCBF29CE484222325ull;
        for (std::uint8_t pixel : services->screen.pixels) hash = (hash ^ pixel) * 0x100000001B3ull;
        return hash;
    }

    Services* services = nullptr;
    DrawingState* state = nullptr;
    std::vector<std::uint32_t> passes;
    std::vector<std::uint64_t> frameEnds;
    int framesFromRecord = 0;

private:
    std::vector<Interruption> interruptions;
    std::size_t next = 0;
    int framesSince = 0;
    int passInFrame = 0;
};

TEST(ChainRecord, ARunWithTheRecordDrawsAndWalksAsOneThatComputesEveryErasePen) {
    const std::vector<InterruptingDisplay::Interruption> plan{
        {3, 40, "\t", true},              // Tab in the middle of a frame: mode 1
        {2, 1, "x", false},               // an ignored key
        {2, 0, "\t", true},               // Tab at the last pass: mode 2
        {2, 7, "\t", true},               // and back to the chain
        {2, 60, " 150\r", true},          // Space, the same detail
        {2, 1, " 77\r", true},            // Space at the first pass, a new detail
        {3, 0, " 500\r", true},           // Space at the last pass
        {1, 100, "\r", true},             // Enter: a new pattern
        {2, 1, "\r", true},               // Enter at the first pass
        {2, 0, "\r", true},               // and at the last pass
        {0, 3, "\t", true},               // Tab in the first frame of a pattern
        {2, 2, "\t\t", true},             // Tab twice: the second cuts the first frame after it
        {3, 5, std::string(1, 27), true}  // Esc
    };
    struct Run {
        Run(const std::vector<InterruptingDisplay::Interruption>& plan, bool useRecord) : display(plan, useRecord) {
            display.clock = {12, 0, 0, 50};
            display.services = services.get();
            display.state = state.get();
        }
        InterruptingDisplay display;
        std::unique_ptr<Services> services = std::make_unique<Services>(display);
        std::unique_ptr<DrawingState> state = std::make_unique<DrawingState>();
    };
    Run fromRecord(plan, true), computed(plan, false);
    ASSERT_EQ(runProgram(*fromRecord.services, *fromRecord.state, startEngine), 0);
    ASSERT_EQ(runProgram(*computed.services, *computed.state, startEngine), 0);

    EXPECT_EQ(fromRecord.services->lifecycle.ending, Ending::esc);
    EXPECT_GT(fromRecord.display.framesFromRecord, 10);
    EXPECT_EQ(computed.display.framesFromRecord, 0);
    EXPECT_EQ(fromRecord.display.framesCompleted, computed.display.framesCompleted);
    ASSERT_EQ(fromRecord.display.passes.size(), computed.display.passes.size());
    for (std::size_t at = 0; at < fromRecord.display.passes.size(); ++at)
        ASSERT_EQ(fromRecord.display.passes[at], computed.display.passes[at])
            << "pen word " << at << " (pass " << at / 8 << ")";
    EXPECT_EQ(fromRecord.display.frameEnds, computed.display.frameEnds);
    EXPECT_EQ(fromRecord.display.surfaceHash(), computed.display.surfaceHash());
    EXPECT_EQ(bitsOf(fromRecord.state->erasePen), bitsOf(computed.state->erasePen));
}

// A trace mode's frame that faults part way, with the erase pen from the record and computed: the
// same report, from the same place, and the pens left alike. The heading of the one arm passes
// 2^31 in the last segment of the second frame only, whose turn is one drift larger.
TEST(ChainRecord, AFaultInATraceModeIsReportedWhereTheComputedWalkReportsIt) {
    struct Outcome {
        int errorNumber = 0;
        CallSite site;
        Pen drawPen, erasePen;
    };
    auto runUntilTheFault = [](bool useRecord, Integer traceMode) {
        MemoryDisplay display;
        auto services = std::make_unique<Services>(display);
        services->screen.open = true;
        auto state = std::make_unique<DrawingState>();
        state->detail = 100;  // 100 passes of the one arm
        state->lastArm = 0;
        state->baseColour = 3;
        state->traceMode = static_cast<TraceMode>(traceMode);
        allocateArms(*state);
        state->turn[0] = state->eraseTurn[0] = 21600000.0f;
        state->lengthFactor[0] = state->eraseLengthFactor[0] = 0.97f;
        state->drift[0] = 100000.0f;
        Outcome outcome;
        EXPECT_EQ(runFrame(*state, *services), ControlEntry::beginFrame);
        if (!useRecord) state->chainRecord.complete = false;
        try {
            runFrame(*state, *services);
            ADD_FAILURE() << "the frame did not fault";
        } catch (const RunTimeError& error) {
            outcome = {error.errorNumber, error.site, state->drawPen, state->erasePen};
        }
        establishNumericEnvironment();
        return outcome;
    };
    for (Integer mode : {Integer{1}, Integer{2}}) {
        SCOPED_TRACE(mode);
        const Outcome fromRecord = runUntilTheFault(true, mode), computed = runUntilTheFault(false, mode);
        EXPECT_EQ(fromRecord.errorNumber, illegalFunctionCall);
        EXPECT_EQ(fromRecord.errorNumber, computed.errorNumber);
        EXPECT_EQ(fromRecord.site.block, computed.site.block);
        EXPECT_EQ(fromRecord.site.offset, computed.site.offset);
        EXPECT_EQ(bitsOf(fromRecord.drawPen), bitsOf(computed.drawPen));
        EXPECT_EQ(bitsOf(fromRecord.erasePen), bitsOf(computed.erasePen));
    }
}

}  // namespace
}  // namespace whirl
