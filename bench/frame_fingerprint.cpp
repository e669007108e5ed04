// Prints one hash of many frames: the surface, both pens and the turns after every frame, for
// random patterns in all three modes, long runs whose headings grow large, and chains that wander
// far off the screen. Two builds that print the same hash drew the same pictures bit for bit; it
// is how an optimisation of the frame loop shows that it changed nothing.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/frame_loop.h"
#include "engine/pattern_generator.h"
#include "platform/memory/memory_display.h"
#include "services/services.h"

namespace whirl {
namespace {

class Fingerprint {
public:
    void add(std::uint64_t word) { hash = (hash ^ word) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull; }
    void add(Single value) { add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(value))); }
    void add(const Pen& pen) {
        add(pen.x);
        add(pen.y);
        add(pen.heading);
        add(pen.length);
    }
    void add(const Screen& screen) {
        const std::uint8_t* bytes = screen.pixels.data();
        for (std::size_t at = 0; at < screen.pixels.size(); at += 8) {
            std::uint64_t word;
            __builtin_memcpy(&word, bytes + at, sizeof word);
            add(word);
        }
    }
    std::uint64_t value() const { return hash; }

private:
    std::uint64_t hash = 0xCBF29CE484222325ull;
};

struct Run {
    MemoryDisplay display;
    std::unique_ptr<Services> services = std::make_unique<Services>(display);
    DrawingState state;
};

// Frames until the count is reached or a run-time error ends the pattern (its number counts too).
long runFrames(Run& run, int frames, Fingerprint& fingerprint) {
    long completed = 0;
    try {
        for (int frame = 0; frame < frames; ++frame) {
            runFrame(run.state, *run.services);
            ++completed;
            fingerprint.add(run.services->screen);
            fingerprint.add(run.state.drawPen);
            fingerprint.add(run.state.erasePen);
            for (int arm = 0; arm <= run.state.lastArm; ++arm) fingerprint.add(run.state.turn[arm]);
        }
    } catch (const RunTimeError& error) {
        establishNumericEnvironment();
        fingerprint.add(static_cast<std::uint64_t>(error.errorNumber) << 32 | static_cast<std::uint64_t>(completed));
    }
    return completed;
}

void startPattern(Run& run, Integer detail, Integer traceMode) {
    clearScreen(run.services->screen);
    run.state.detail = detail;
    run.state.traceMode = static_cast<TraceMode>(traceMode);
    run.state.traceTick = 0;
    run.state.traceBand = 0;
}

void fixedPattern(Run& run, Integer lastArm, Integer baseColour, const Single* lengthFactor, const Single* turn,
                  const Single* drift) {
    releaseArms(run.state);
    run.state.lastArm = lastArm;
    run.state.baseColour = baseColour;
    allocateArms(run.state);
    for (int arm = 0; arm <= lastArm; ++arm) {
        run.state.lengthFactor[arm] = run.state.eraseLengthFactor[arm] = lengthFactor[arm];
        run.state.turn[arm] = run.state.eraseTurn[arm] = turn[arm];
        run.state.drift[arm] = drift[arm];
    }
}

}  // namespace
}  // namespace whirl

int main() {
    using namespace whirl;
    establishNumericEnvironment();
    Run run;
    Fingerprint fingerprint;
    long frames = 0;

    // The start-up pattern.
    const Single startFactor[] = {std::bit_cast<Single>(0x3F7D70A4u), std::bit_cast<Single>(0x3F7D70A4u)};
    const Single startTurn[] = {std::bit_cast<Single>(0x40060A93u), std::bit_cast<Single>(0x40060A93u)};
    const Single startDrift[] = {std::bit_cast<Single>(0x3A83126Fu), std::bit_cast<Single>(0x3A83126Fu)};
    startPattern(run, 150, 0);
    fixedPattern(run, 1, 4, startFactor, startTurn, startDrift);
    frames += runFrames(run, 400, fingerprint);

    // Random patterns at several detail levels, in every mode.
    const Integer details[] = {10, 77, 150, 500};
    for (int seed = 0; seed < 48; ++seed) {
        startPattern(run, details[seed % 4], static_cast<Integer>(seed % 3));
        seedRandom(run.services->random, 1000.0 + seed * 86.37);
        releaseArms(run.state);
        generatePattern(run.state, *run.services);
        frames += runFrames(run, seed < 6 ? 1500 : 120, fingerprint);
    }

    // Lengths that never shrink: the chain walks far off the screen, beyond the 16-bit wrap.
    const Single one[] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const Single walkTurn[] = {0.001f, 0.0005f, 6.2831855f, 0.0f, 3.0e-4f, 1.0e-4f, 0.002f, 0.0f};
    const Single walkDrift[] = {1.0e-5f, -2.0e-5f, 0.0f, 1.0e-5f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (Integer lastArm = 0; lastArm < 8; ++lastArm) {
        startPattern(run, 500, static_cast<Integer>(lastArm % 3));
        fixedPattern(run, lastArm, 2, one, walkTurn, walkDrift);
        frames += runFrames(run, 40, fingerprint);
    }

    // Large turns: headings reach hundreds of millions of radians within a frame.
    const Single bigTurn[] = {524288.0f, 300000.5f, 123456.78f, 2.0e5f, 65536.0f};
    const Single bigFactor[] = {0.999f, 0.9995f, 1.0f, 0.998f, 0.9999f};
    const Single bigDrift[] = {0.01f, -0.015f, 0.0125f, 0.0f, 0.019f};
    for (Integer mode = 0; mode < 3; ++mode) {
        startPattern(run, 500, mode);
        fixedPattern(run, 4, 3, bigFactor, bigTurn, bigDrift);
        frames += runFrames(run, 60, fingerprint);
    }

    std::printf("frames %ld fingerprint %016llx\n", frames, static_cast<unsigned long long>(fingerprint.value()));
    return 0;
}
