// Whole frames through runFrame on the in-memory display, unpaced, with an empty keyboard queue,
// and beside them the bare loop that is their lower bound.
#include "bench/frames.h"

#include <benchmark/benchmark.h>

namespace whirl::bench {
namespace {

void benchmarkFrame(benchmark::State& state, FrameKind kind) {
    establishNumericEnvironment();
    FrameRun run(kind);
    for (auto _ : state) {
        run.restoreTurns();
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
    state.counters["samePixels"] = bare.paintsLikeRunFrame() ? 1 : 0;
}

BENCHMARK_CAPTURE(benchmarkFrame, worstCase, FrameKind::worstCase)->Name(worstCaseFrameName);
BENCHMARK_CAPTURE(benchmarkFrame, traceMode, FrameKind::traceMode)->Name("frame/traceMode");
BENCHMARK_CAPTURE(benchmarkFrame, startUp, FrameKind::startUp)->Name("frame/startUp");
BENCHMARK(benchmarkBareFrame)->Name(bareFrameName);

}  // namespace
}  // namespace whirl::bench
