// File > Import... of the program's own export of a large database: 50,000 entries
// with names of 40 characters and five lines of 50 (the CSV is 15.6 MB), as CSV and
// as dBase table with memo file, into the open database with the window's list box
// attached (a sorted string list where no GUI is built). Prints at the end, for each:
// - the time of the whole import (goal: under 1 s, as the window's import was);
// - the peak memory it took beyond what the database held before (goal: within 4x
//   the export's size: memory in proportion to the entries read).
#include "bench/BenchDir.h"
#include "bench/BenchLists.h"
#include "bench/RatioReporter.h"
#include "codes/uKRLDatabase.h"
#include "exchange/KRLExchange.h"
#include "platform/core/FileUtils.h"
#include "platform/core/StringList.h"

#ifdef KR_BENCH_LISTBOX
#include "platform/gui/ListBox.h"

#include <QApplication>
#endif

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

using namespace kr;

namespace {

constexpr int kEntries = 50000;
const char* const kTypeNames[] = {"dBase", "CSV"};

// A value of /proc/self/status in kB ("VmHWM").
long StatusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// The window's list where the GUI half is built.
#ifdef KR_BENCH_LISTBOX
using List = kr::bench::ListBoxList;
#else
using List = kr::bench::StringList;
#endif

// The open database of 50,000 entries, with the list attached.
struct Codes {
    Codes() {
        db.CreateDatabase(BenchDir() + "LARGE.KYRDB", "password");
        tKRLExchange::tEntries entries;
        for (int n = 0; n < kEntries; ++n) {
            std::string name = "Program " + std::to_string((n * 7919) % 100003) + " ";
            name.resize(40, 'n');
            std::string text;
            for (int l = 0; l < 5; ++l) {
                std::string line = "line " + std::to_string(l) + " user" + std::to_string(n) + " ";
                line.resize(50, 'p');
                text += line + "\r\n";
            }
            entries.push_back({name, text});
        }
        exchange.Codes = &db;
        exchange.ReplaceCodes(entries);
        db.ListBox = &list.Items();
        db.FillList();
    }
    ~Codes() { db.DiscardDatabase(); }
    tcKRLDatabase db;
    List list;
    tKRLExchange exchange;
};

Codes& TheCodes() {
    static Codes codes;
    return codes;
}

std::map<int, double> gPeakMb, gFileMb;

void BM_ImportOwnExport(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    Codes& codes = TheCodes();
    codes.exchange.FileName = BenchDir() + (type == kxtCSV ? "LARGE.CSV" : "LARGE.DBF");
    codes.exchange.ExportCodes(type);
    double fileBytes = static_cast<double>(FileSizeByName(codes.exchange.FileName));
    if (type == kxtDBase) fileBytes += static_cast<double>(FileSizeByName(BenchDir() + "LARGE.DBT"));
    gFileMb[type] = fileBytes / (1 << 20);
    long peak = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts at what is resident now
        const long before = StatusKb("VmHWM");
        try {
            codes.exchange.ImportCodes(type);
        } catch (const EExchangeError& e) {
            state.SkipWithError(e.what());
            break;
        }
        peak = std::max(peak, StatusKb("VmHWM") - before);
    }
    if (codes.list.Items().Count() != kEntries) state.SkipWithError("the list does not hold every entry");
    gPeakMb[type] = peak / 1024.0;
    state.counters["peak_MB"] = gPeakMb[type];
}

} // namespace

BENCHMARK(BM_ImportOwnExport)->Arg(kxtCSV)->Arg(kxtDBase)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
#ifdef KR_BENCH_LISTBOX
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
#endif
    RatioReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter)) return 1;
    for (int type : {kxtCSV, kxtDBase}) {
        const double ms = reporter.Seconds("BM_ImportOwnExport/" + std::to_string(type)) * 1000;
        if (ms <= 0 || !gPeakMb.count(type)) continue;
        std::printf("import of the %s export of %d entries (%.1f MB): %.0f ms (goal: under 1 s): %s\n",
                    kTypeNames[type], kEntries, gFileMb[type], ms, ms < 1000 ? "met" : "missed");
        std::printf("  its peak memory: %.1f MB (goal: within 4x the export's %.1f MB): %s\n", gPeakMb[type],
                    gFileMb[type], gPeakMb[type] <= 4 * gFileMb[type] ? "met" : "missed");
    }
    benchmark::Shutdown();
    return 0;
}
