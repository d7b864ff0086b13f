#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Prints the runs as usual and keeps each benchmark's real time per iteration (and
// its counters), so that a benchmark program can print how it compares to its
// reference and its goal at the end. Of a benchmark repeated, the median of its
// repetitions counts. Each is kept under its name without the minimum time and the
// repetitions it was run with.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            benchmark::BenchmarkName name = r.run_name;
            name.repetitions.clear();
            name.min_time.clear();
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

    std::map<std::string, double> seconds;
    // Each benchmark's counters as reported.
    std::map<std::string, std::map<std::string, double>> counters;
};

// "met" or "missed", for the line that gives a figure and its goal.
inline const char* MetOrMissed(bool met) { return met ? "met" : "missed"; }
