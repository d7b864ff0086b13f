// How import, a new entry and the name list scale with the number of entries
// (names of 40 characters, five lines of 50), with the list attached as a sorted
// string list and as the window's list box (offscreen). Prints at the end:
// - the import of 10,000 records against the dBase export of the same entries
//   (goal: within 3x);
// - one new entry with the list attached at 50,000 entries (goal: under 10 ms);
// - Code > New as the window runs it (the pending item put into the shown list box,
//   selected, the entry stored, its item selected, the events that follow
//   handled) at 1,000, 10,000 and 50,000 entries (goal: under 50 ms at 50,000);
// - the first new entry after opening a database of 50,000 entries, when the
//   tables grow for the first time (goal: under 50 ms, as Code > New);
// - the fitted exponent of FillList over 1,000 to 50,000 entries (goal: 1.2 or less);
// - 10,000 names filled into the list box (goal: under 10 ms);
// - the import's refusal of files far larger than any keyring (goal: under 1 s each).
#include "bench/codes/CodesBenchFiles.h"
#include "bench/BenchLists.h"
#include "bench/RatioReporter.h"
#include "codes/uKRLDatabase.h"
#include "engine/dbformat/DBaseMemoFormat.h"
#include "engine/dbformat/DBaseTableFormat.h"
#include "exchange/KRLExchange.h"
#include "platform/core/StringList.h"

#ifdef KR_BENCH_LISTBOX
#include "platform/gui/ListBox.h"

#include <QApplication>
#include <QWidget>
#endif

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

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

const std::string& CodesFile(int entries) { return BenchCodesFile("SCALE", entries, SetEntry); }

// A database of `entries` entries, open, from a fresh copy of its file.
std::unique_ptr<tcKRLDatabase> OpenCodes(int entries) {
    const std::string copy = BenchFreshCopy(CodesFile(entries), "SCALEWORK.KYRDB");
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

using kr::bench::StringList;
#ifdef KR_BENCH_LISTBOX
using kr::bench::ListBoxList;
#endif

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

// One new entry with the list attached, the list showing every entry. Untimed,
// the entry is deleted again as the window deletes it (its item first) and the
// list refilled, so that every new entry meets the same database and list.
template <class List>
void BM_AddEntry(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto db = OpenCodes(n);
    List list;
    TStrings& items = list.Items();
    db->ListBox = &items;
    db->FillList();
    for (auto _ : state) {
        SetEntry(*db, n + 1);
        // Timed by hand: pausing the benchmark's clock costs more than an entry.
        const auto start = std::chrono::steady_clock::now();
        const std::int32_t row = db->WriteCode(-1);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        int index = 0;
        while (index < items.Count() && items.GetObject(index) != row) ++index;
        if (index == items.Count()) state.SkipWithError("the new entry is not listed");
        else items.Delete(index);
        db->DeleteCode(row);
        db->FillList();
    }
    db->DiscardDatabase();
}

#ifdef KR_BENCH_LISTBOX
// Code > New as the window runs it, in a shown list box of the window's size.
// Untimed, the entry is deleted again and the list refilled, as in BM_AddEntry.
void BM_CodeNew(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto db = OpenCodes(n);
    ListBoxList list;
    TStrings& items = list.Items();
    list.box.Widget()->resize(177, 300);
    list.box.Widget()->show();
    db->ListBox = &items;
    db->FillList();
    QApplication::processEvents();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int pending = items.Count() + 1;
        const std::string name = "<New Item " + std::to_string(pending) + ">";
        list.box.SetItemIndex(db->AddPendingItem(name, -pending));
        db->CodeID = 0;
        db->CodeName = name;
        db->CodeText.Clear();
        const std::int32_t row = db->WriteCode(-pending);
        int index = 0;
        while (index < items.Count() && items.GetObject(index) != row) ++index;
        list.box.SetItemIndex(index);
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (index == items.Count()) {
            state.SkipWithError("the new entry is not listed");
            break;
        }
        items.Delete(index);
        db->DeleteCode(row);
        db->FillList();
        QApplication::processEvents();
    }
    db->DiscardDatabase();
}
#endif

// The first new entry after opening the database: the tables grow for the first time.
void BM_FirstAddEntry(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto db = OpenCodes(n);
        SetEntry(*db, n + 1);
        const auto start = std::chrono::steady_clock::now();
        db->WriteCode(-1);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        db->DiscardDatabase();
    }
}

// Pages the process has faulted in so far: memory that the allocator takes anew
// from the system instead of reusing it.
long PageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Refilling the list with every name.
template <class List>
void BM_FillList(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto db = OpenCodes(n);
    List list;
    db->ListBox = &list.Items();
    db->FillList();
    const long faults = PageFaults();
    for (auto _ : state) db->FillList();
    state.counters["faults"] = benchmark::Counter(static_cast<double>(PageFaults() - faults),
                                                  benchmark::Counter::kAvgIterations);
    if (list.Items().Count() != n) state.SkipWithError("the list does not hold every entry");
    db->DiscardDatabase();
}

// The first fill after opening the database, into the list that showed the one
// closed before.
template <class List>
void BM_FirstFillList(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    List list;
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = OpenCodes(n);
        db->ListBox = &list.Items();
        const long before = PageFaults();
        state.ResumeTiming();
        db->FillList();
        state.PauseTiming();
        faults += PageFaults() - before;
        db->DiscardDatabase();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

// Files far larger than any keyring, each of which an import refuses.
struct Oversized {
    const char* what;
    const char* file;
    std::int32_t type;
};
const Oversized kOversized[] = {
    {"a CSV export's header line and 200 MB of zero bytes", "BIG.CSV", kxtCSV},
    {"200 MB of zero bytes as CSV", "ZEROS.CSV", kxtCSV},
    {"a memo text stated 200 MB long", "LONG.DBF", kxtDBase},
    {"a table of 1.7 million zero-filled records", "ZEROS.DBF", kxtDBase},
};

// A file of `size` bytes that begin with `head` and are zero behind it, taking no room.
void WriteSparse(const std::string& file, const std::string& head, off_t size) {
    std::ofstream(file, std::ios::binary) << head;
    if (::truncate(file.c_str(), size) != 0) std::perror(file.c_str());
}

// The header and field descriptors of an export's table of `records` records.
std::string ExportTableHeader(std::uint32_t records) {
    const std::pair<const char*, char> fields[] = {{"ID", 'N'}, {"PARENTID", 'N'}, {"KEY", 'C'}, {"DATEN", 'M'}};
    const std::uint8_t widths[] = {10, 10, 40, 10};
    std::string out(kDBaseHeaderSize, '\0');
    EncodeDBaseTableHeader(DBaseHeaderToday(kDBaseVersion4Memo, records, 161, 71),
                           reinterpret_cast<std::uint8_t*>(out.data()));
    for (int i = 0; i < 4; ++i) {
        TDBaseFieldDescriptor d;
        d.name = fields[i].first;
        d.letter = fields[i].second;
        d.width = widths[i];
        std::string bytes(kDBaseDescriptorSize, '\0');
        EncodeDBaseFieldDescriptor(d, reinterpret_cast<std::uint8_t*>(bytes.data()));
        out += bytes;
    }
    return out + static_cast<char>(kDBaseTerminator);
}

void MakeOversizedFiles() {
    constexpr off_t kBig = off_t{200} << 20;
    const std::string dir = BenchDir();
    WriteSparse(dir + "BIG.CSV", "ID;PARENTID;KEY;DATEN\r\n1;0;\"x\";\"", kBig);
    WriteSparse(dir + "ZEROS.CSV", "", kBig);
    WriteSparse(dir + "LONG.DBF", ExportTableHeader(1) + " " + Padded("1", 10, ' ') + Padded("0", 10, ' ') +
                                      Padded("Long", 40, ' ') + "         1", 161 + 71);
    std::string memo(kMemoHeaderSize, '\0');
    EncodeDBaseMemoHeader(TDBaseMemoHeader{}, reinterpret_cast<std::uint8_t*>(memo.data()));
    memo.resize(kMemoDefaultBlockSize, '\0');
    const std::uint32_t block[2] = {kMemoBlockMarker, static_cast<std::uint32_t>(kBig - 520)};  // little-endian
    memo.append(reinterpret_cast<const char*>(block), sizeof block);
    WriteSparse(dir + "LONG.DBT", memo, kBig);
    constexpr std::uint32_t kRecords = 1700000;
    WriteSparse(dir + "ZEROS.DBF", ExportTableHeader(kRecords), off_t{161} + off_t{kRecords} * 71);
}

// File > Import... of a file far larger than any keyring: the time until it is refused.
void BM_RefuseOversized(benchmark::State& state) {
    static const bool made = (MakeOversizedFiles(), true);
    (void)made;
    const Oversized& o = kOversized[state.range(0)];
    auto db = OpenCodes(1000);
    tKRLExchange exchange;
    exchange.Codes = db.get();
    exchange.FileName = BenchDir() + o.file;
    for (auto _ : state) {
        try {
            exchange.ImportCodes(o.type);
            state.SkipWithError("the file was imported");
        } catch (const EExchangeError&) {
        }
    }
    if (db->GetCodeCount() != 1000) state.SkipWithError("the entries changed");
    db->DiscardDatabase();
}

// The exponent k of t = c * n^k fitted through the runs at these sizes.
double FittedExponent(const RatioReporter& r, const std::string& name, const std::vector<int>& sizes) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int m = 0;
    for (int n : sizes) {
        const double t = r.Seconds(name + "/" + std::to_string(n));
        if (t <= 0) continue;
        const double x = std::log(n), y = std::log(t);
        sx += x, sy += y, sxx += x * x, sxy += x * y;
        ++m;
    }
    if (m < 2) return 0;
    return (m * sxy - sx * sy) / (m * sxx - sx * sx);
}

double Milliseconds(const RatioReporter& r, const std::string& name) {
    const double t = r.Seconds(name);
    return t > 0 ? t * 1000 : -1;
}

} // namespace

BENCHMARK(BM_ExportDBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportDBase<StringList>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddEntry<StringList>)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillList<StringList>)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstAddEntry)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFillList<StringList>)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseOversized)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
#ifdef KR_BENCH_LISTBOX
BENCHMARK(BM_ImportDBase<ListBoxList>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddEntry<ListBoxList>)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillList<ListBoxList>)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFillList<ListBoxList>)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodeNew)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

int main(int argc, char** argv) {
#ifdef KR_BENCH_LISTBOX
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
#endif
    RatioReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter)) return 1;

    const std::vector<int> sizes = {1000, 10000, 50000};
    std::printf("\n");
    for (const char* list : {"StringList", "ListBoxList"}) {
        const std::string l = list;
        const double ratio = reporter.Ratio("BM_ImportDBase<" + l + ">", "BM_ExportDBase");
        if (ratio > 0)
            std::printf("import of %d records with a %s attached: %.2fx the dBase export (goal: within 3x: %s)\n",
                        kImportRecords, list, ratio, MetOrMissed(ratio <= 3));
        const double add = Milliseconds(reporter, "BM_AddEntry<" + l + ">/50000");
        if (add >= 0)
            std::printf("new entry at 50,000 entries with a %s attached: %.2f ms (goal: under 10 ms: %s)\n", list, add,
                        MetOrMissed(add < 10));
        const double k = FittedExponent(reporter, "BM_FillList<" + l + ">", sizes);
        if (k != 0)
            std::printf("FillList into a %s, fitted exponent over 1,000..50,000: %.2f (goal: 1.2 or less: %s)\n", list,
                        k, MetOrMissed(k <= 1.2));
    }
    for (int n : sizes) {
        const double codeNew = Milliseconds(reporter, "BM_CodeNew/" + std::to_string(n));
        if (codeNew < 0) continue;
        if (n == 50000)
            std::printf("Code > New in the shown list box at %d entries: %.2f ms (goal: under 50 ms: %s)\n", n, codeNew,
                        MetOrMissed(codeNew < 50));
        else
            std::printf("Code > New in the shown list box at %d entries: %.2f ms\n", n, codeNew);
    }
    const double firstAdd = Milliseconds(reporter, "BM_FirstAddEntry/50000");
    if (firstAdd >= 0)
        std::printf("first new entry after opening 50,000 entries: %.2f ms (goal: under 50 ms: %s)\n", firstAdd,
                    MetOrMissed(firstAdd < 50));
    const double first = FittedExponent(reporter, "BM_FirstFillList<StringList>", sizes);
    if (first != 0)
        std::printf("first FillList after opening, fitted exponent: %.2f (goal: 1.2 or less: %s)\n", first,
                    MetOrMissed(first <= 1.2));
    const double box = Milliseconds(reporter, "BM_FillList<ListBoxList>/10000");
    if (box >= 0) std::printf("10,000 names into the list box: %.2f ms (goal: under 10 ms: %s)\n", box, MetOrMissed(box < 10));
    // The list box at 50,000 entries, against what these fills took before the rows
    // were kept in blocks; pages faulted in per fill show whether the allocator
    // reuses memory or takes it anew from the system.
    const struct {
        const char* what;
        const char* run;
        double before;
    } fills[] = {{"first fill", "BM_FirstFillList<ListBoxList>/50000", 60},
                 {"refill", "BM_FillList<ListBoxList>/50000", 30}};
    for (const auto& f : fills) {
        const double ms = Milliseconds(reporter, f.run);
        if (ms < 0) continue;
        const double faults = reporter.counters[f.run]["faults"];
        std::printf("list box %s at 50,000 entries: %.1f ms (goal: under %.0f ms, its time before: %s), "
                    "%.0f pages faulted in (goal: under 50: %s)\n",
                    f.what, ms, f.before, MetOrMissed(ms < f.before), faults, MetOrMissed(faults < 50));
    }
    for (std::size_t i = 0; i < std::size(kOversized); ++i) {
        const double refuse = Milliseconds(reporter, "BM_RefuseOversized/" + std::to_string(i));
        if (refuse >= 0)
            std::printf("import refusing %s: %.0f ms (goal: under 1 s: %s)\n", kOversized[i].what, refuse,
                        MetOrMissed(refuse < 1000));
    }
    benchmark::Shutdown();
    return 0;
}
