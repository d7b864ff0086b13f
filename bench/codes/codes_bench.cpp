// The codes database's single-entry operations and the full read of every entry
// on 1,000 and 10,000 entries of five lines. Goal: every single-entry operation on
// 10,000 entries stays below what a user notices (about 50 ms), and reading all
// entries grows no faster than the number of text lines.
#include "codes/uKRLDatabase.h"
#include "bench/codes/CodesBenchFiles.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

using namespace kr;

namespace {

void SetEntry(tcKRLDatabase& db, int n) {
    db.CodeID = 0;
    db.CodeName = "Program number " + std::to_string(n);
    db.CodeText.Clear();
    for (int l = 0; l < 5; ++l) db.CodeText.Add("User someone " + std::to_string(n) + " / line " + std::to_string(l));
}

// Opens a fresh copy so that every iteration starts from the same file.
std::string FreshCopy(int entries) {
    return BenchFreshCopy(BenchCodesFile("CODES", entries, SetEntry), "WORK.KYRDB");
}

void BM_OpenDatabase(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = FreshCopy(n);
        tcKRLDatabase db;
        state.ResumeTiming();
        db.OpenDatabase(file, "password");
        state.PauseTiming();
        db.DiscardDatabase();
        state.ResumeTiming();
    }
}

void BM_CloseDatabase(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = FreshCopy(n);
        tcKRLDatabase db;
        db.OpenDatabase(file, "password");
        state.ResumeTiming();
        db.CloseDatabase();
    }
}

// Reads every row as the export does; reported per entry.
void BM_ReadAll(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    tcKRLDatabase db;
    db.OpenDatabase(FreshCopy(n), "password");
    for (auto _ : state)
        for (int r = 0; r < db.GetCodeCount(); ++r) {
            db.ReadCode(r);
            benchmark::DoNotOptimize(db.CodeText.Count());
        }
    state.SetItemsProcessed(state.iterations() * n);
    db.DiscardDatabase();
}

// One new entry, then its deletion (so the table keeps its size).
void BM_WriteNewThenDelete(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    tcKRLDatabase db;
    db.OpenDatabase(FreshCopy(n), "password");
    for (auto _ : state) {
        SetEntry(db, n + 1);
        const std::int32_t row = db.WriteCode(-1);
        db.DeleteCode(row);
    }
    db.DiscardDatabase();
}

void BM_FillList(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    tcKRLDatabase db;
    TStringList items(true);
    db.ListBox = &items;
    db.OpenDatabase(FreshCopy(n), "password");
    for (auto _ : state) db.FillList();
    db.DiscardDatabase();
}

} // namespace

BENCHMARK(BM_OpenDatabase)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNewThenDelete)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseDatabase)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter)) return 1;
    std::printf("\n");
    for (const char* op : {"BM_OpenDatabase", "BM_WriteNewThenDelete", "BM_FillList", "BM_CloseDatabase"}) {
        const double ms = reporter.Seconds(std::string(op) + "/10000") * 1000;
        if (ms > 0)
            std::printf("%s at 10,000 entries: %.2f ms (goal: under 50 ms: %s)\n", op + 3, ms, MetOrMissed(ms < 50));
    }
    const double small = reporter.Seconds("BM_ReadAll/1000"), large = reporter.Seconds("BM_ReadAll/10000");
    if (small > 0 && large > 0) {
        const double k = std::log(large / small) / std::log(10.0);
        std::printf("ReadAll from 1,000 to 10,000 entries, exponent: %.2f (goal: 1.2 or less, as the lines grow: %s)\n",
                    k, MetOrMissed(k <= 1.2));
    }
    benchmark::Shutdown();
    return 0;
}
