#pragma once

#include "platform/core/Memory.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Prints the runs as usual and keeps each benchmark's real time per iteration (and
// its counters), so that a benchmark program can print how it compares to its
// reference and its goal at the end. Of a benchmark repeated, the median of its
// repetitions counts. Each is kept under its name and arguments alone, without the
// minimum time, iteration count, repetitions or kind of time it was run with.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            benchmark::BenchmarkName name = r.run_name;
            name.repetitions.clear();
            name.min_time.clear();
            name.iterations.clear();
            name.time_type.clear();
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                seconds[name.str()] = r.real_accumulated_time / static_cast<double>(r.iterations);
                for (const auto& [counter, value] : r.counters) counters[name.str()][counter] = value.value;
            } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                seconds[name.str()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            }
        }
    }

    // The time of `what` over the time of `reference`; 0 when either did not run.
    double Ratio(const std::string& what, const std::string& reference) const {
        const auto a = seconds.find(what), b = seconds.find(reference);
        if (a == seconds.end() || b == seconds.end() || b->second <= 0) return 0;
        return a->second / b->second;
    }

    // Seconds per iteration of the run of that name; 0 when it did not run.
    double Seconds(const std::string& name) const {
        const auto it = seconds.find(name);
        return it == seconds.end() ? 0 : it->second;
    }

    std::map<std::string, double> seconds;
    // Each benchmark's counters as reported.
    std::map<std::string, std::map<std::string, double>> counters;
};

// "met" or "missed", for the line that gives a figure and its goal.
inline const char* MetOrMissed(bool met) { return met ? "met" : "missed"; }

// Runs the benchmarks that the command line selects into `reporter`, with the
// allocator keeping the memory it frees, as the program does; false when the
// command line holds arguments that are not the benchmark library's.
inline bool RunBenchmarks(int& argc, char** argv, RatioReporter& reporter) {
    kr::KeepFreedMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return true;
}
