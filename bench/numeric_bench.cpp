// Sine and cosine at headings of the sizes a run meets: the start, a long frame, a very long run.
// Beside the program's functions: the integer sine and cosine on bits alone, and the x87 unit's
// fprem and fsincos, which they replaced, as a yardstick.
#include <benchmark/benchmark.h>

#include <bit>

#include "services/numeric.h"
#include "services/sine_cosine.h"
#include "tests/x87_sine_cosine.h"

namespace whirl {
namespace {

// Consecutive singles from the starting heading, so that the octants vary as they do in a frame.
template <class Function>
void benchmarkHeadings(benchmark::State& state, Function function) {
    establishNumericEnvironment();
    const auto start = static_cast<Single>(static_cast<double>(state.range(0)) / 10.0);
    Single headings[64];
    for (int i = 0; i < 64; ++i) headings[i] = roundToSingle(widen(start) * widenDouble(1.0 + i * 0.0137));
    int next = 0;
    for (auto _ : state) {
        auto result = function(headings[next]);
        benchmark::DoNotOptimize(result);
        next = (next + 1) & 63;
    }
}

Extended sineOf(Single h) { return sine(widen(h)); }
Extended cosineOf(Single h) { return cosine(widen(h)); }
// The argument as an Extended, which reaches the integer functions through memory.
Extended bothOfExtended(Single h) {
    SineCosine both = sineAndCosine(widen(h));
    return both.sine + both.cosine;
}
// The argument as the single it is in the frame loop.
Extended bothOfSingle(Single h) {
    SineCosine both = sineAndCosine(h);
    return both.sine + both.cosine;
}
ReducedSineCosine bothOfBits(Single h) {
    const auto bits = std::bit_cast<std::uint32_t>(h);
    return sineAndCosineOfMagnitude({(std::uint64_t{bits & 0x7FFFFFu} | 0x800000u) << 40,
                                     static_cast<std::uint16_t>((bits >> 23 & 0xFF) - 127 + 16383)});
}
#if defined(__x86_64__)
// In long double whichever the arithmetic: the yardstick is the x87 unit itself.
long double bothOfX87(Single h) {
    x87::SineCosine both = x87::sineAndCosine(static_cast<long double>(h));
    return both.sine + both.cosine;
}
#endif

// Arguments are tenths of the heading: 1.0, 1000.0 and 6.6e8.
void atHeadings(benchmark::internal::Benchmark* benchmark) { benchmark->Arg(10)->Arg(10000)->Arg(6600000000); }

BENCHMARK_CAPTURE(benchmarkHeadings, sine, sineOf)->Name("sine")->Apply(atHeadings);
BENCHMARK_CAPTURE(benchmarkHeadings, cosine, cosineOf)->Name("cosine")->Apply(atHeadings);
BENCHMARK_CAPTURE(benchmarkHeadings, both, bothOfExtended)->Name("sineAndCosine")->Apply(atHeadings);
BENCHMARK_CAPTURE(benchmarkHeadings, single, bothOfSingle)->Name("sineAndCosine/single")->Apply(atHeadings);
BENCHMARK_CAPTURE(benchmarkHeadings, bits, bothOfBits)->Name("sineAndCosineOfMagnitude")->Apply(atHeadings);
#if defined(__x86_64__)
BENCHMARK_CAPTURE(benchmarkHeadings, x87, bothOfX87)->Name("x87/fpremAndFsincos")->Apply(atHeadings);
#endif

}  // namespace
}  // namespace whirl
