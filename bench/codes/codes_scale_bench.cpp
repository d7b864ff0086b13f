// How import, a new entry and the name list scale with the number of entries
// (names of 40 characters, five lines of 50), with the list attached as a sorted
// string list and as the window's list box (offscreen). Prints at the end:
// - the import of 10,000 records against the dBase export of the same entries
//   (goal: within 3x);
// - one new entry with the list attached at 50,000 entries (goal: under 10 ms);
// - the fitted exponent of FillList over 1,000 to 50,000 entries (goal: 1.2 or less);
// - 10,000 names filled into the list box (goal: under 10 ms).
#include "bench/BenchDir.h"
#include "bench/RatioReporter.h"
#include "codes/uKRLDatabase.h"
#include "exchange/KRLExchange.h"
#include "platform/core/StringList.h"

#ifdef KR_BENCH_LISTBOX
#include "platform/gui/ListBox.h"

#include <QApplication>
#endif

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

using namespace kr;

namespace {

constexpr int kImportRecords = 10000;

std::string Padded(std::string s, std::size_t n, char fill) {
    s.resize(n, fill);
    return s;
}

// Entry n: a 40-character name (in no particular order of n) and five lines of 50.
void SetEntry(tcKRLDatabase& db, int n) {
    db.CodeID = 0;
    db.CodeName = Padded("Program " + std::to_string((n * 7919) % 100003) + " ", 40, 'n');
    db.CodeText.Clear();
    for (int l = 0; l < 5; ++l)
        db.CodeText.Add(Padded("line " + std::to_string(l) + " user" + std::to_string(n) + " ", 50, 'p'));
}

const std::string& CodesFile(int entries) {
    static std::map<int, std::string> files;
    if (auto it = files.find(entries); it != files.end()) return it->second;
    const std::string file = BenchDir() + "SCALE" + std::to_string(entries) + ".KYRDB";
    tcKRLDatabase db;
    db.CreateDatabase(file, "password");
    for (int e = 0; e < entries; ++e) {
        SetEntry(db, e);
        db.WriteCode(-1);
    }
    db.CloseDatabase();
    return files[entries] = file;
}

// A database of `entries` entries, open, from a fresh copy of its file.
std::unique_ptr<tcKRLDatabase> OpenCodes(int entries) {
    const std::string copy = BenchDir() + "SCALEWORK.KYRDB";
    std::filesystem::permissions(BenchDir(), std::filesystem::perms::owner_all);
    if (std::filesystem::exists(copy)) {
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
        std::filesystem::remove(copy);
    }
    std::filesystem::copy_file(CodesFile(entries), copy);
    auto db = std::make_unique<tcKRLDatabase>();
    db->OpenDatabase(copy, "password");
    return db;
}

// The dBase table (with memo file) that the export makes of `entries` entries.
const std::string& ExportFile(int entries) {
    static std::map<int, std::string> files;
    if (auto it = files.find(entries); it != files.end()) return it->second;
    auto db = OpenCodes(entries);
    tKRLExchange exchange;
    exchange.Codes = db.get();
    exchange.FileName = BenchDir() + "IMPORT" + std::to_string(entries) + ".DBF";
    exchange.ExportCodes(kxtDBase);
    db->DiscardDatabase();
    return files[entries] = exchange.FileName;
}

#ifdef KR_BENCH_LISTBOX
// The window's list: a sorted list box.
struct ListBoxList {
    ListBoxList() { box.SetSorted(true); }
    TStrings& Items() { return box.Items(); }
    TListBox box{nullptr};
};
#endif

struct StringList {
    TStrings& Items() { return list; }
    TStringList list{true};
};

// The reference: the dBase export of the entries.
void BM_ExportDBase(benchmark::State& state) {
    auto db = OpenCodes(kImportRecords);
    tKRLExchange exchange;
    exchange.Codes = db.get();
    exchange.FileName = BenchDir() + "EXPORT.DBF";
    for (auto _ : state) exchange.ExportCodes(kxtDBase);
    db->DiscardDatabase();
}

// File > Import... of the exported table into a database of as many entries, with
// the list attached.
template <class List>
void BM_ImportDBase(benchmark::State& state) {
    const std::string& file = ExportFile(kImportRecords);
    auto db = OpenCodes(kImportRecords);
    List list;
    db->ListBox = &list.Items();
    db->FillList();
    tKRLExchange exchange;
    exchange.Codes = db.get();
    exchange.FileName = file;
    for (auto _ : state) exchange.ImportCodes(kxtDBase);
    if (list.Items().Count() != kImportRecords) state.SkipWithError("the list does not hold every entry");
    db->DiscardDatabase();
}

// One new entry with the list attached (the list is refilled), then its deletion
// (the window then removes the item itself), so the database keeps its size.
template <class List>
void BM_AddEntry(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto db = OpenCodes(n);
    List list;
    db->ListBox = &list.Items();
    db->FillList();
    for (auto _ : state) {
        SetEntry(*db, n + 1);
        const std::int32_t row = db->WriteCode(-1);
        db->DeleteCode(row);
    }
    db->DiscardDatabase();
}

// Refilling the list with every name.
template <class List>
void BM_FillList(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto db = OpenCodes(n);
    List list;
    db->ListBox = &list.Items();
    for (auto _ : state) db->FillList();
    if (list.Items().Count() != n) state.SkipWithError("the list does not hold every entry");
    db->DiscardDatabase();
}

// The first fill after opening the database.
void BM_FirstFillList(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string& file = CodesFile(n);
    (void)file;
    StringList list;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = OpenCodes(n);
        db->ListBox = &list.Items();
        state.ResumeTiming();
        db->FillList();
        state.PauseTiming();
        db->DiscardDatabase();
        db.reset();
        state.ResumeTiming();
    }
}

// The exponent k of t = c * n^k fitted through the runs at these sizes.
double FittedExponent(const RatioReporter& r, const std::string& name, const std::vector<int>& sizes) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int m = 0;
    for (int n : sizes) {
        const auto it = r.seconds.find(name + "/" + std::to_string(n));
        if (it == r.seconds.end() || it->second <= 0) continue;
        const double x = std::log(n), y = std::log(it->second);
        sx += x, sy += y, sxx += x * x, sxy += x * y;
        ++m;
    }
    if (m < 2) return 0;
    return (m * sxy - sx * sy) / (m * sxx - sx * sx);
}

double Milliseconds(const RatioReporter& r, const std::string& name) {
    const auto it = r.seconds.find(name);
    return it == r.seconds.end() ? -1 : it->second * 1000;
}

} // namespace

BENCHMARK(BM_ExportDBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDBase<StringList>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddEntry<StringList>)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillList<StringList>)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFillList)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
#ifdef KR_BENCH_LISTBOX
BENCHMARK(BM_ImportDBase<ListBoxList>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddEntry<ListBoxList>)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillList<ListBoxList>)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
#endif

int main(int argc, char** argv) {
#ifdef KR_BENCH_LISTBOX
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const std::vector<int> sizes = {1000, 10000, 50000};
    for (const char* list : {"StringList", "ListBoxList"}) {
        const std::string l = list;
        const double ratio = reporter.Ratio("BM_ImportDBase<" + l + ">", "BM_ExportDBase");
        if (ratio > 0)
            std::printf("import of %d records with a %s attached: %.2fx the dBase export (goal: within 3x)\n",
                        kImportRecords, list, ratio);
        const double add = Milliseconds(reporter, "BM_AddEntry<" + l + ">/50000");
        if (add >= 0)
            std::printf("new entry (and its deletion) at 50,000 entries with a %s attached: %.2f ms (goal: under 10 ms)\n",
                        list, add);
        const double k = FittedExponent(reporter, "BM_FillList<" + l + ">", sizes);
        if (k != 0) std::printf("FillList into a %s, fitted exponent over 1,000..50,000: %.2f (goal: 1.2 or less)\n", list, k);
    }
    const double first = FittedExponent(reporter, "BM_FirstFillList", sizes);
    if (first != 0) std::printf("first FillList after opening, fitted exponent: %.2f (goal: 1.2 or less)\n", first);
    const double box = Milliseconds(reporter, "BM_FillList<ListBoxList>/10000");
    if (box >= 0) std::printf("10,000 names into the list box: %.2f ms (goal: under 10 ms)\n", box);
    benchmark::Shutdown();
    return 0;
}
