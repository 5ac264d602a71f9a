// Runs the benchmarks, then prints their figures as ratios to the memory floor.
#include "bench/benchmarks.h"

#include <algorithm>

benchmark::internal::Benchmark* configure(benchmark::internal::Benchmark* b) {
    return b->Unit(benchmark::kMicrosecond)
        ->MinTime(0.1)
        ->Repetitions(REPETITIONS)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) {
            return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
        });
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    SummaryFacts facts;
    registerFrameBenchmarks(&facts);
    registerPresentBenchmark(&facts);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool met = printSummary(reporter, facts);
    benchmark::Shutdown();
    return met ? 0 : 3;
}
