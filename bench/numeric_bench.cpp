// Sine and cosine at headings of the sizes a run meets: the start, a long frame, a very long run.
#include <benchmark/benchmark.h>

#include "services/numeric.h"

namespace whirl {
namespace {

// Consecutive singles from the starting heading, so that the octants vary as they do in a frame.
template <Extended (*function)(Extended, std::source_location)>
void benchmarkTrigonometry(benchmark::State& state) {
    establishNumericEnvironment();
    const auto start = static_cast<Single>(static_cast<double>(state.range(0)) / 10.0);
    Single headings[64];
    for (int i = 0; i < 64; ++i) headings[i] = roundToSingle(widen(start) * (1.0L + i * 0.0137L));
    int next = 0;
    for (auto _ : state) {
        Extended result = function(widen(headings[next]), std::source_location::current());
        benchmark::DoNotOptimize(result);
        next = (next + 1) & 63;
    }
}

Extended bothFunctions(Extended x, std::source_location where) {
    SineCosine both = sineAndCosine(x, where);
    return both.sine + both.cosine;
}

// Arguments are tenths of the heading: 1.0, 1000.0 and 6.6e8.
BENCHMARK(benchmarkTrigonometry<sine>)->Name("sine")->Arg(10)->Arg(10000)->Arg(6600000000);
BENCHMARK(benchmarkTrigonometry<cosine>)->Name("cosine")->Arg(10)->Arg(10000)->Arg(6600000000);
BENCHMARK(benchmarkTrigonometry<bothFunctions>)->Name("sineAndCosine")->Arg(10)->Arg(10000)->Arg(6600000000);

}  // namespace
}  // namespace whirl
