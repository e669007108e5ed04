// Whole frames through runFrame on the in-memory display, unpaced, with an empty keyboard queue,
// and beside them the bare loop that is their lower bound.
#include "bench/frames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <vector>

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

// A kernel alone, with what makes it a fair bound: it paints what the real frame paints.
template <class Kernel>
void benchmarkKernel(benchmark::State& state) {
    establishNumericEnvironment();
    FrameRun run(FrameKind::worstCase);
    Kernel kernel(run);
    for (auto _ : state) {
        kernel.draw();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * run.segmentsPerFrame());
    state.counters["segments"] = static_cast<double>(run.segmentsPerFrame());
    state.counters["skippedLines"] = static_cast<double>(kernel.skippedLines);
    state.counters["samePixels"] = paintsLikeRunFrame<Kernel>(FrameKind::worstCase) ? 1 : 0;
}

using Clock = std::chrono::steady_clock;

double microsecondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::micro>(end - start).count();
}

// A real frame and a kernel's in turn, each timed alone. The ratio of the fastest of each holds
// steady on a busy machine, where two benchmarks run one after the other would not.
template <class Kernel>
void benchmarkRatioTo(benchmark::State& state) {
    establishNumericEnvironment();
    FrameRun run(FrameKind::worstCase);
    Kernel kernel(run);
    double realFastest = std::numeric_limits<double>::infinity(), kernelFastest = realFastest;
    for (auto _ : state) {
        const auto start = Clock::now();
        run.prepareFrame();
        ControlEntry next = runFrame(run.state, *run.services);
        benchmark::DoNotOptimize(next);
        const auto between = Clock::now();
        kernel.draw();
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        realFastest = std::min(realFastest, microsecondsBetween(start, between));
        kernelFastest = std::min(kernelFastest, microsecondsBetween(between, end));
    }
    state.counters["realFastestMicroseconds"] = realFastest;
    state.counters["bareFastestMicroseconds"] = kernelFastest;
    state.counters["ratio"] = realFastest / kernelFastest;
}

// The trace patterns in turn, each a real frame and its two floors' (the program's sine, the bare
// kernel's), timed alone; the ratio of the sums of the fastest of each.
void benchmarkTraceModesOverFloor(benchmark::State& state) {
    establishNumericEnvironment();
    std::vector<std::unique_ptr<FrameRun>> runs;
    std::vector<std::unique_ptr<FrameRun>> floorRuns;
    std::vector<DrawPenFloor> floors, bareFloors;
    bool samePoints = true;
    for (int pattern = 0; pattern < tracePatternCount; ++pattern) {
        runs.push_back(std::make_unique<FrameRun>(FrameKind::tracePattern, pattern));
        floorRuns.push_back(std::make_unique<FrameRun>(FrameKind::tracePattern, pattern));
        floors.emplace_back(*floorRuns.back(), FloorSine::program);
        bareFloors.emplace_back(*floorRuns.back(), FloorSine::bare);
        samePoints = samePoints && floorPlotsLikeRunFrame(pattern);
    }
    std::vector<double> realFastest(tracePatternCount, std::numeric_limits<double>::infinity());
    std::vector<double> floorFastest = realFastest, bareFloorFastest = realFastest;
    long segments = 0;
    for (auto _ : state) {
        for (int pattern = 0; pattern < tracePatternCount; ++pattern) {
            FrameRun& run = *runs[pattern];
            const auto start = Clock::now();
            run.prepareFrame();
            ControlEntry next = runFrame(run.state, *run.services);
            benchmark::DoNotOptimize(next);
            const auto between = Clock::now();
            floors[pattern].draw();
            benchmark::ClobberMemory();
            const auto end = Clock::now();
            bareFloors[pattern].draw();
            benchmark::ClobberMemory();
            const auto last = Clock::now();
            realFastest[pattern] = std::min(realFastest[pattern], microsecondsBetween(start, between));
            floorFastest[pattern] = std::min(floorFastest[pattern], microsecondsBetween(between, end));
            bareFloorFastest[pattern] = std::min(bareFloorFastest[pattern], microsecondsBetween(end, last));
            segments += run.segmentsPerFrame();
        }
    }
    double real = 0, floor = 0, bareFloor = 0;
    for (int pattern = 0; pattern < tracePatternCount; ++pattern) {
        real += realFastest[pattern];
        floor += floorFastest[pattern];
        bareFloor += bareFloorFastest[pattern];
    }
    state.SetItemsProcessed(segments);
    state.counters["realFastestMicroseconds"] = real;
    state.counters["floorFastestMicroseconds"] = floor;
    state.counters["bareFloorFastestMicroseconds"] = bareFloor;
    state.counters["ratio"] = real / floor;
    state.counters["ratioToBareFloor"] = real / bareFloor;
    state.counters["samePoints"] = samePoints ? 1 : 0;
}

BENCHMARK_CAPTURE(benchmarkFrame, worstCase, FrameKind::worstCase)->Name(worstCaseFrameName);
BENCHMARK_CAPTURE(benchmarkFrame, traceMode, FrameKind::traceMode)->Name("frame/traceMode");
BENCHMARK_CAPTURE(benchmarkFrame, startUp, FrameKind::startUp)->Name("frame/startUp");
BENCHMARK(benchmarkKernel<BareFrame>)->Name(bareFrameName);
BENCHMARK(benchmarkKernel<RecordedFrame>)->Name("frame/recordedLowerBound");
BENCHMARK(benchmarkRatioTo<BareFrame>)->Name(ratioToBareName)->MinTime(2.0);
BENCHMARK(benchmarkRatioTo<RecordedFrame>)->Name(ratioToRecordedName)->MinTime(2.0);
// 3,000 frames of each of the eight patterns.
BENCHMARK(benchmarkTraceModesOverFloor)->Name(traceRatioName)->Iterations(3000);

}  // namespace
}  // namespace whirl::bench
