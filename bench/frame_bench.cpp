// Whole frames through runFrame on the in-memory display, unpaced, with an empty keyboard queue,
// and beside them the bare loop that is their lower bound.
#include "bench/frames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace whirl::bench {
namespace {

void benchmarkFrame(benchmark::State& state, FrameKind kind) {
    establishNumericEnvironment();
    FrameRun run(kind);
    for (auto _ : state) {
        run.prepareFrame();
        ControlEntry next = runFrame(run.state, *run.services);
        benchmark::DoNotOptimize(next);
    }
    state.SetItemsProcessed(state.iterations() * run.segmentsPerFrame());
    state.counters["segments"] = static_cast<double>(run.segmentsPerFrame());
}

void benchmarkBareFrame(benchmark::State& state) {
    establishNumericEnvironment();
    FrameRun run(FrameKind::worstCase);
    BareFrame bare(run);
    for (auto _ : state) {
        bare.draw();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * run.segmentsPerFrame());
    state.counters["segments"] = static_cast<double>(run.segmentsPerFrame());
    // The lower bound is only fair if it paints what the real frame paints.
    state.counters["skippedLines"] = static_cast<double>(bare.skippedLines);
    state.counters["samePixels"] = barePaintsLikeRunFrame(FrameKind::worstCase) ? 1 : 0;
}

// One real and one bare frame in turn, each timed alone. The ratio of the fastest of each holds
// steady on a busy machine, where two benchmarks run one after the other would not.
void benchmarkRatioToBare(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    establishNumericEnvironment();
    FrameRun run(FrameKind::worstCase);
    BareFrame bare(run);
    double realFastest = std::numeric_limits<double>::infinity(), bareFastest = realFastest;
    for (auto _ : state) {
        const auto start = Clock::now();
        run.prepareFrame();
        ControlEntry next = runFrame(run.state, *run.services);
        benchmark::DoNotOptimize(next);
        const auto between = Clock::now();
        bare.draw();
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        realFastest = std::min(realFastest, std::chrono::duration<double, std::micro>(between - start).count());
        bareFastest = std::min(bareFastest, std::chrono::duration<double, std::micro>(end - between).count());
    }
    state.counters["realFastestMicroseconds"] = realFastest;
    state.counters["bareFastestMicroseconds"] = bareFastest;
    state.counters["ratio"] = realFastest / bareFastest;
}

BENCHMARK_CAPTURE(benchmarkFrame, worstCase, FrameKind::worstCase)->Name(worstCaseFrameName);
BENCHMARK_CAPTURE(benchmarkFrame, traceMode, FrameKind::traceMode)->Name("frame/traceMode");
BENCHMARK_CAPTURE(benchmarkFrame, startUp, FrameKind::startUp)->Name("frame/startUp");
BENCHMARK(benchmarkBareFrame)->Name(bareFrameName);
BENCHMARK(benchmarkRatioToBare)->Name(ratioToBareName)->MinTime(2.0);

}  // namespace
}  // namespace whirl::bench
