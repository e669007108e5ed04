// The benchmark runner: the usual console report, then the frames against their lower bounds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/frames.h"

namespace {

// Hands the runs on to the console report and keeps the figures of the ratio benchmarks on the
// side, so printRatios has nothing to show until RunSpecifiedBenchmarks has returned. A later run
// of the same name replaces the earlier figure.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The plain frame and kernel benchmarks set no such counter. Those that do also set
            // the microsecond counters read below with at(), which throws for a missing key.
            if (run.counters.count("ratio") == 0) continue;
            // With repetitions the median stands for them all.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            // This is the registered name alone, without the minimum time or the aggregate's
            // suffix that the full benchmark name carries, so a plain comparison finds it.
            const std::string& name = run.run_name.function_name;
            const double ratio = run.counters.at("ratio").value;
            if (name == whirl::bench::ratioToBareName)
                bare = {ratio, run.counters.at("realFastestMicroseconds").value,
                        run.counters.at("bareFastestMicroseconds").value};
            else if (name == whirl::bench::ratioToRecordedName)
                recorded = {ratio, run.counters.at("realFastestMicroseconds").value,
                            run.counters.at("bareFastestMicroseconds").value};
            else if (name == whirl::bench::traceRatioName) {
                trace = {ratio, run.counters.at("realFastestMicroseconds").value,
                         run.counters.at("floorFastestMicroseconds").value};
                // One trace run fills two figures. Both share the real time, which is read back
                // from trace, so trace must be assigned first.
                traceBare = {run.counters.at("ratioToBareFloor").value, trace.realMicroseconds,
                             run.counters.at("bareFloorFastestMicroseconds").value};
            }
        }
    }

    void printRatios() const {
        std::printf("\n");
        print("worst-case frame against its bare lower bound", bare, 0);
        print("worst-case frame against the kernel that takes its erase pen from a record", recorded, 1.0);
        print("trace modes (8 patterns) against the draw-pen-only floor", trace, 1.3);
        print("trace modes (8 patterns) against the same floor with the bare kernel's sine", traceBare, 0);
    }

private:
    struct Ratio {
        double ratio = 0;
        double realMicroseconds = 0;
        double kernelMicroseconds = 0;
    };

    static void print(const char* what, const Ratio& figure, double goal) {
        // A figure that was never filled, as when a filter left its benchmark out, still has the
        // ratio 0.
        if (figure.ratio <= 0) return;
        std::printf("%s: %.2f (fastest %.1f us against %.1f us)", what, figure.ratio, figure.realMicroseconds,
                    figure.kernelMicroseconds);
        // A goal of 0 stands for none; with 1.3 the line ends in ", goal at most 1.3".
        if (goal > 0) std::printf(", goal at most %.1f", goal);
        std::printf("\n");
    }

    Ratio bare, recorded, trace, traceBare;
};

}  // namespace

int main(int argc, char** argv) {
    // Takes the flags it knows out of argv, so that what remains for the next check is
    // unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Colours only on a terminal, so that a saved report stays plain text.
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
