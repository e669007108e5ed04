// The benchmark runner: the usual console report, then the worst-case frame against its lower bound.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <unistd.h>

#include "bench/frames.h"

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the median stands for the name; without, the single run does.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration && medians.count(name)) continue;
            nanoseconds[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            if (run.run_type == Run::RT_Aggregate) medians[name] = true;
        }
    }

    void printRatio() const {
        auto real = nanoseconds.find(whirl::bench::worstCaseFrameName);
        auto bare = nanoseconds.find(whirl::bench::bareFrameName);
        if (real == nanoseconds.end() || bare == nanoseconds.end() || bare->second <= 0) return;
        std::printf("\n%s / %s: %.2f (%.1f us against %.1f us)\n", real->first.c_str(), bare->first.c_str(),
                    real->second / bare->second, real->second / 1e3, bare->second / 1e3);
    }

private:
    std::map<std::string, double> nanoseconds;
    std::map<std::string, bool> medians;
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
