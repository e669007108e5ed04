#include "engine/frame_loop.h"

#include "engine/frame_end.h"
#include "engine/key_commands.h"
#include "engine/pattern_generator.h"
#include "services/platform.h"
#include "services/services.h"

namespace whirl {

namespace {
constexpr Single startLengthFactor = std::bit_cast<Single>(0x3F7D70A4u);  // 0.99
constexpr Single startTurn = std::bit_cast<Single>(0x40060A93u);          // 2.0943954
constexpr Single startDrift = std::bit_cast<Single>(0x3A83126Fu);         // 0.001
constexpr Single hubRadius = 4.0f;
constexpr Integer hubColour = 1;
constexpr Integer eraseColour = 0;
constexpr Extended one = widenWhole(1);
constexpr Extended eight = widenWhole(8);

struct EndPoint {
    Single x;
    Single y;
};

EndPoint endPointOf(const Pen& pen) {
    SineCosine direction = sineAndCosine(pen.heading);
    EndPoint end{roundToSingle(widen(pen.x) + direction.sine * widen(pen.length)),
                 roundToSingle(widen(pen.y) + direction.cosine * widen(pen.length))};
    checkArithmetic(end.x, end.y);
    return end;
}

// The pen moves to the end point, turns, and takes the given length: computed by advance, or
// read from the record, where the same factors gave it in the previous frame.
void advanceTo(Pen& pen, EndPoint end, Single turn, Single length) {
    pen.x = end.x;
    pen.y = end.y;
    pen.heading = roundToSingle(widen(turn) + widen(pen.heading));
    pen.length = length;
    checkArithmetic(pen.heading, pen.length);
}

void advance(Pen& pen, EndPoint end, Single turn, Single lengthFactor) {
    advanceTo(pen, end, turn, roundToSingle(widen(lengthFactor) * widen(pen.length)));
}

std::uint32_t bitsOf(Single value) { return std::bit_cast<std::uint32_t>(value); }

// The erase line and the arm line of one segment, or the hub circle for the first one; nothing in
// the trace modes.
void drawLines(DrawingState& state, Services& services, Integer stepIndex, Integer armIndex, EndPoint eraseEnd,
               EndPoint drawEnd) {
    if (state.traceMode != TraceMode::chain) return;
    if (stepIndex == 1 && armIndex == 0) {
        drawCircle(services.screen, drawEnd.x, drawEnd.y, hubRadius, hubColour);
        return;
    }
    drawLine(services.screen, state.erasePen.x, state.erasePen.y, eraseEnd.x, eraseEnd.y, eraseColour);
    drawLine(services.screen, state.drawPen.x, state.drawPen.y, drawEnd.x, drawEnd.y,
             static_cast<Integer>(state.baseColour + armIndex));
}

// drawSegment with the erase pen taken from the record: the slot holds the draw pen after this
// segment one frame earlier, and is given this frame's. The same computation passed its checks then;
// the draw pen's new length is the slot's, from the same factors and the same start.
void drawRecordedSegment(DrawingState& state, Services& services, Integer stepIndex, Integer armIndex, Pen& slot) {
    const Pen eraseAfter = slot;
    EndPoint drawEnd = endPointOf(state.drawPen);
    drawLines(state, services, stepIndex, armIndex, {eraseAfter.x, eraseAfter.y}, drawEnd);
    advanceTo(state.drawPen, drawEnd, state.turn[armIndex], eraseAfter.length);
    state.erasePen = eraseAfter;
    slot = state.drawPen;
}

// A pass of the trace modes with the erase pen from the record: nothing is drawn, so only the draw
// pen walks, held outside the record while it does, and each segment's two formulas are checked
// together. A fault is then found again formula by formula, so that it is reported where it
// arises and leaves the pens as drawRecordedSegment would.
void walkRecordedPass(DrawingState& state, Pen*& slot) {
    Pen pen = state.drawPen;
    Pen erase = state.erasePen;
    const Integer lastArm = state.lastArm;
    for (int arm = 0; arm <= lastArm; ++arm) {
        const Single turn = state.turn[arm], lengthFactor = state.lengthFactor[arm];
        Pen next;
        try {
            const SineCosine direction = sineAndCosine(pen.heading);
            next = {roundToSingle(widen(pen.x) + direction.sine * widen(pen.length)),
                    roundToSingle(widen(pen.y) + direction.cosine * widen(pen.length)),
                    roundToSingle(widen(turn) + widen(pen.heading)), slot->length};
            checkArithmetic(next.x, next.y, next.heading, next.length);
        } catch (const RunTimeError&) {
            state.armIndex = static_cast<Integer>(arm);
            state.drawPen = pen;
            state.erasePen = erase;
            advance(state.drawPen, endPointOf(pen), turn, lengthFactor);
            throw;
        }
        erase = *slot;
        *slot++ = next;
        pen = next;
    }
    state.armIndex = lastArm;
    state.drawPen = pen;
    state.erasePen = erase;
}

// Whether the draw pen's length factors are those the record was made with: its lengths then
// repeat the record's too, since every frame starts with frameOrigin's length.
bool drawLengthsRepeatRecord(const DrawingState& state) {
    for (int arm = 0; arm <= state.lastArm; ++arm)
        if (bitsOf(state.lengthFactor[arm]) != state.chainRecord.lengthFactorBits[arm]) return false;
    return true;
}

// Starts recording this frame's draw pen; false when the frame has more segments than the record.
bool startRecord(DrawingState& state) {
    ChainRecord& record = state.chainRecord;
    record.complete = false;
    if (state.lastArm < 0 || state.lastArm >= maximumArms ||
        state.stepsPerFrame * (state.lastArm + 1) > maximumSegmentsPerFrame)
        return false;
    record.lastArm = state.lastArm;
    record.passes = state.stepsPerFrame;
    for (int arm = 0; arm <= state.lastArm; ++arm) {
        record.turnBits[arm] = bitsOf(state.turn[arm]);
        record.lengthFactorBits[arm] = bitsOf(state.lengthFactor[arm]);
    }
    return true;
}
}  // namespace

void beginFrame(DrawingState& state) {
    state.drawPen = frameOrigin;
    state.erasePen = state.drawPen;
    state.stepsPerFrame = roundToInteger(integerToReal(state.detail) * (one - integerToReal(state.lastArm) / eight));
}

void drawSegment(DrawingState& state, Services& services, Integer stepIndex, Integer armIndex) {
    // Each end point is computed once: the drawn end and the next start are the same singles.
    EndPoint eraseEnd = endPointOf(state.erasePen);
    EndPoint drawEnd = endPointOf(state.drawPen);
    drawLines(state, services, stepIndex, armIndex, eraseEnd, drawEnd);
    advance(state.drawPen, drawEnd, state.turn[armIndex], state.lengthFactor[armIndex]);
    advance(state.erasePen, eraseEnd, state.eraseTurn[armIndex], state.eraseLengthFactor[armIndex]);
}

bool erasePenRepeatsRecord(const DrawingState& state) {
    const ChainRecord& record = state.chainRecord;
    if (!record.complete || record.lastArm != state.lastArm || record.passes != state.stepsPerFrame) return false;
    for (int arm = 0; arm <= state.lastArm; ++arm)
        if (bitsOf(state.eraseTurn[arm]) != record.turnBits[arm] ||
            bitsOf(state.eraseLengthFactor[arm]) != record.lengthFactorBits[arm])
            return false;
    return true;
}

ControlEntry runFrame(DrawingState& state, Services& services) {
    beginFrame(state);
    // Decided before the record starts to take this frame's draw pen. The draw pen's factors are
    // the erase pen's in every pattern, so a frame with one repeats the other as well.
    const bool repeat = erasePenRepeatsRecord(state) && drawLengthsRepeatRecord(state);
    const bool recording = startRecord(state);
    Pen* slot = state.chainRecord.pens.data();
    const Integer passes = state.stepsPerFrame;
    for (int step = 1; step <= passes; ++step) {
        state.stepIndex = static_cast<Integer>(step);
        const Integer lastArm = state.lastArm;
        if (repeat && state.traceMode != TraceMode::chain) {
            walkRecordedPass(state, slot);
        } else if (repeat) {
            for (int arm = 0; arm <= lastArm; ++arm) {
                state.armIndex = static_cast<Integer>(arm);
                drawRecordedSegment(state, services, state.stepIndex, state.armIndex, *slot++);
            }
        } else {
            for (int arm = 0; arm <= lastArm; ++arm) {
                state.armIndex = static_cast<Integer>(arm);
                drawSegment(state, services, state.stepIndex, state.armIndex);
                if (recording) *slot++ = state.drawPen;
            }
        }
        services.platform.pace(lastArm + 1);
        if (auto transfer = handleKey(state, services)) return *transfer;
    }
    state.chainRecord.complete = recording;
    finishFrame(state, services);
    services.platform.frameCompleted();
    return ControlEntry::beginFrame;
}

void startEngine(DrawingState& state, Services& services) {
    state = DrawingState{};
    run(state, services);
}

void run(DrawingState& state, Services& services) {
    openScreen(services.screen, services.platform);
    seedGenerator(state, services);
    state.detail = 150;
    state.lastArm = 1;
    state.baseColour = 4;
    allocateArms(state);
    for (int i = 0; i <= state.lastArm; ++i) {
        state.lengthFactor[i] = startLengthFactor;
        state.turn[i] = startTurn;
        state.drift[i] = startDrift;
        state.eraseLengthFactor[i] = state.lengthFactor[i];
        state.eraseTurn[i] = state.turn[i];
    }
    showInstructions(services);

    ControlEntry entry = ControlEntry::beginFrame;
    for (;;) {
        enterControl(state, services, entry);
        entry = runFrame(state, services);
    }
}

void enterControl(DrawingState& state, Services& services, ControlEntry entry) {
    if (entry == ControlEntry::startNewPattern) {
        clearScreen(services.screen);
        generatePattern(state, services);
        entry = ControlEntry::restartDisplay;
    }
    if (entry == ControlEntry::restartDisplay) {
        state.traceTick = 0;
        state.traceBand = 0;
        clearScreen(services.screen);
    }
}

}  // namespace whirl
