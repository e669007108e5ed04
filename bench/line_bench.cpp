// drawLine by length and slope, wholly inside the screen, cut by its top-left edges, and wholly
// outside. Items processed are pixels painted (or, for rejected lines, lines).
#include <benchmark/benchmark.h>

#include <memory>

#include "services/screen.h"

namespace whirl {
namespace {

enum Slope { flat, gentle, diagonal, steep, vertical };

struct Run {
    int dx, dy;
};

Run runOf(int slope, int length) {
    switch (slope) {
        case flat: return {length, 0};
        case gentle: return {length, length / 3};
        case diagonal: return {length, length};
        case steep: return {length / 3, length};
        default: return {0, length};
    }
}

// Arguments: length along the longer axis, slope, and 1 when the first half lies off the screen.
void benchmarkDrawLine(benchmark::State& state) {
    establishNumericEnvironment();
    auto screen = std::make_unique<Screen>();
    const int length = static_cast<int>(state.range(0));
    const Run run = runOf(static_cast<int>(state.range(1)), length);
    const bool clipped = state.range(2) != 0;
    const int x1 = clipped ? -run.dx / 2 : 20, y1 = clipped ? -run.dy / 2 : 20;
    const auto ax = static_cast<Single>(x1), ay = static_cast<Single>(y1);
    const auto bx = static_cast<Single>(x1 + run.dx), by = static_cast<Single>(y1 + run.dy);
    Integer colour = 1;
    for (auto _ : state) {
        drawLine(*screen, ax, ay, bx, by, colour);
        colour = static_cast<Integer>(colour % 15 + 1);
        benchmark::ClobberMemory();
    }
    const int painted = clipped ? length - length / 2 + 1 : length + 1;
    state.SetItemsProcessed(state.iterations() * painted);
}

void lineArguments(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"length", "slope", "clipped"});
    for (int clipped : {0, 1})
        for (int slope : {flat, gentle, diagonal, steep, vertical})
            for (int length : {1, 10, 100, 400}) benchmark->Args({length, slope, clipped});
}
BENCHMARK(benchmarkDrawLine)->Name("drawLine")->Apply(lineArguments);

void benchmarkRejectedLine(benchmark::State& state) {
    establishNumericEnvironment();
    auto screen = std::make_unique<Screen>();
    for (auto _ : state) {
        drawLine(*screen, -150.5f, 20.0f, -60.25f, 90.0f, 3);
        drawLine(*screen, 100.0f, 600.0f, 180.0f, 500.0f, 3);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(benchmarkRejectedLine)->Name("drawLine/outside");

}  // namespace
}  // namespace whirl
