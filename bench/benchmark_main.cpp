// The benchmark runner: the usual console report, then the worst-case frame against its lower bound.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include <unistd.h>

#include "bench/frames.h"

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_name.function_name != whirl::bench::ratioToBareName || run.counters.count("ratio") == 0)
                continue;
            // With repetitions the median stands for them all.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            ratio = run.counters.at("ratio").value;
            realMicroseconds = run.counters.at("realFastestMicroseconds").value;
            bareMicroseconds = run.counters.at("bareFastestMicroseconds").value;
        }
    }

    void printRatio() const {
        if (ratio <= 0) return;
        std::printf("\nworst-case frame against its bare lower bound: %.2f (fastest %.1f us against %.1f us)\n", ratio,
                    realMicroseconds, bareMicroseconds);
    }

private:
    double ratio = 0;
    double realMicroseconds = 0;
    double bareMicroseconds = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Colours only on a terminal, so that a saved report stays plain text.
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio();
    benchmark::Shutdown();
    return 0;
}
