// Load, Save, a full-table find-list build and the scrambler on codes-shaped
// databases, beside plain read() and write() of the same number of bytes. Goals:
// Load within 3x of the plain read (each iteration opens the file again in the
// same process); Save within 3x of the plain write, flushed and not, and within
// 1.3x of the flushed one at 10,000 entries.
#include "bench/BenchDir.h"
#include "bench/RatioReporter.h"
#include "engine/uQVDB.h"
#include "platform/core/BoundedString.h"
#include "platform/core/LittleEndian.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <unistd.h>

using namespace kr;

namespace {

// Builds a codes-shaped database file once per entry count and times loading it, saving it,
// building a find list over it and scrambling one 50-byte line. CodesFile writes each file on
// first use and caches its name, so every benchmark and FileBytes refer to the same file.
// BM_PlainRead and PlainWrite move exactly FileBytes bytes, so their throughput sits on the same
// scale as Load and Save. main runs everything through RatioReporter and then prints each ratio
// with PrintRatio.
constexpr int kLinesPerEntry = 5;

struct CodesTables {
    tcQVDBTable* key;
    tcQVDBTable* daten;
};

// Declares the two tables' columns and scramble seeds. It runs both when the file is written and
// again on a loaded database in BM_FindListBuild, so the layout stays the same in both places. The
// record sizes 49 and 59 leave 41 and 51 bytes after the two 4-byte columns for the 40- and
// 50-character strings.
CodesTables OpenTables(tcQVDB& db) {
    auto* key = dynamic_cast<tcQVDBTable*>(db.GetTable(db.OpenTable(0, "Key", 49)));
    key->Header->AddColumn("ID", qtLW, 4);
    key->Header->AddColumn("ParentID", qtLW, 4);
    key->Header->AddColumn("Key", qtSC, 40);
    auto* daten = dynamic_cast<tcQVDBTable*>(db.GetTable(db.OpenTable(0, "KeyDaten", 59)));
    daten->Header->AddColumn("KeyID", qtLW, 4);
    daten->Header->AddColumn("SatzNr", qtLW, 4);
    daten->Header->AddColumn("Daten", qtSC, 50);
    key->ScrambleSeed = 1234567;
    daten->ScrambleSeed = -7654321;
    return {key, daten};
}

// The database file with `entries` entries of five lines each, written once.
const std::string& CodesFile(int entries) {
    // Keyed by entry count, so each file is written at most once per process. The reference
    // returned stays valid because std::map never moves its elements.
    static std::map<int, std::string> files;
    auto it = files.find(entries);
    if (it != files.end()) return it->second;
    const std::string file = BenchDir() + "CODES" + std::to_string(entries) + ".KYRDB";
    tcQVDB db(file, "password");
    db.ScrambleKey = 0x5EED1234;
    const CodesTables t = OpenTables(db);
    // Both buffers are zero-filled and reused for every record. Only bytes 0..3 and the string at
    // offset 8 are overwritten, so bytes 4..7 stay zero; every key therefore gets ParentID 0 and
    // every line keeps its earlier string tail only up to the bounded write.
    std::vector<std::uint8_t> key(49), line(59);
    for (int e = 1; e <= entries; ++e) {
        PutLE32(key.data(), static_cast<std::uint32_t>(e));
        WriteBoundedString(key.data() + 8, 40, "Program number " + std::to_string(e));
        t.key->Append(key.data());
        for (int l = 0; l < kLinesPerEntry; ++l) {
            PutLE32(line.data(), static_cast<std::uint32_t>(e));
            PutLE32(line.data() + 4, static_cast<std::uint32_t>(l));
            WriteBoundedString(line.data() + 8, 50, "User: someone " + std::to_string(e) + " / password line " + std::to_string(l));
            t.daten->Append(line.data());
        }
    }
    // A single Save after all the appends writes the whole file at once.
    db.Save();
    return files[entries] = file;
}

// This goes through CodesFile, so the file is created before its size is read.
std::size_t FileBytes(int entries) { return static_cast<std::size_t>(std::filesystem::file_size(CodesFile(entries))); }

void BM_Load(benchmark::State& state) {
    const std::string& file = CodesFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Each iteration builds a new database object, so every Load opens and reads the file
        // again.
        tcQVDB db(file, "password");
        if (db.Load() != 0) state.SkipWithError("load failed");
    }
    // Counting the file size per iteration makes the bytes/s figure directly comparable to
    // BM_PlainRead.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileBytes(static_cast<int>(state.range(0)))));
}

void BM_Save(benchmark::State& state) {
    const std::string& file = CodesFile(static_cast<int>(state.range(0)));
    tcQVDB db(file, "password");
    db.Load();
    for (auto _ : state) {
        // The database is marked changed before every Save, so each iteration performs the same
        // full write as the first.
        db.Modified = true;
        if (db.Save() != 0) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileBytes(static_cast<int>(state.range(0)))));
}

void BM_PlainRead(benchmark::State& state) {
    const std::string& file = CodesFile(static_cast<int>(state.range(0)));
    std::vector<char> buf(FileBytes(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        // The whole file is read in one call and the byte count is not checked. This is the bare
        // cost that Load is compared against.
        benchmark::DoNotOptimize(::read(fd, buf.data(), buf.size()));
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buf.size()));
}

// Save pushes its file to the disk before it renames it into place; the plain
// write is measured with and without that.
void PlainWrite(benchmark::State& state, bool sync) {
    std::vector<char> buf(FileBytes(static_cast<int>(state.range(0))), 'x');
    const std::string file = BenchDir() + "plain.bin";
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, buf.data(), buf.size()));
        // The flushed variant matches Save's push to the disk. Only the file data is flushed; the
        // folder is not synced.
        if (sync) ::fdatasync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buf.size()));
}
void BM_PlainWrite(benchmark::State& state) { PlainWrite(state, false); }
void BM_PlainWriteSync(benchmark::State& state) { PlainWrite(state, true); }

void BM_FindListBuild(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    tcQVDB db(CodesFile(entries), "password");
    db.Load();
    tcQVDBTable* daten = OpenTables(db).daten;
    // Column 0 is KeyID. With 10,000 entries the value is 5000, and that entry has exactly
    // kLinesPerEntry lines, which is what the check in the loop expects.
    tcQVDBTableFindList* list = daten->FindLists[static_cast<std::size_t>(daten->NewFindList())].get();
    list->Column = 0;
    list->Value = Variant::FromUInt32(static_cast<std::uint32_t>(entries / 2));
    for (auto _ : state) {
        list->Build();
        if (list->Rows.size() != kLinesPerEntry) state.SkipWithError("wrong rows");
    }
    // Each build scans every KeyDaten record, so items are counted as records and not as matches.
    state.SetItemsProcessed(state.iterations() * daten->RecordCount());
}

const std::string kText50 = "The quick brown fox jumps over the lazy dog 012345";

void BM_Scramble(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ScrambleEncode(kText50, 37));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kText50.size()));
}

void BM_Unscramble(benchmark::State& state) {
    // The line is scrambled once outside the loop, so only the decoding is timed.
    const tShortStringBytes scrambled = ScrambleEncode(kText50, 37);
    for (auto _ : state) benchmark::DoNotOptimize(ScrambleDecode(scrambled, 37));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kText50.size()));
}

// Each measure right beside its reference, so that both meet the disk in the same
// state, and as the median of five repetitions, which a moment's stall of the disk
// does not move; the unflushed writes last, since the writing back of what they
// leave behind slows whatever flushes after them.
#define KR_COMPARED(f, n) BENCHMARK(f)->Arg(n)->UseRealTime()->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly()
KR_COMPARED(BM_Load, 1000);
KR_COMPARED(BM_PlainRead, 1000);
KR_COMPARED(BM_Load, 10000);
KR_COMPARED(BM_PlainRead, 10000);
KR_COMPARED(BM_Save, 1000);
KR_COMPARED(BM_PlainWriteSync, 1000);
KR_COMPARED(BM_Save, 10000);
KR_COMPARED(BM_PlainWriteSync, 10000);
BENCHMARK(BM_PlainWrite)->Arg(1000)->Arg(10000)->UseRealTime();
BENCHMARK(BM_FindListBuild)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Scramble);
BENCHMARK(BM_Unscramble);

void PrintRatio(const RatioReporter& rep, const std::string& what, const std::string& reference, double goal,
                const char* whyMissed = nullptr) {
    // A ratio of zero or below means one of the two runs is missing, for example when it was
    // filtered out, so nothing is printed.
    const double ratio = rep.Ratio(what, reference);
    if (ratio <= 0) return;
    const bool met = ratio <= goal;
    // The explanation is appended only when the goal is missed and an explanation was given.
    std::printf("%-28s / %-34s = %6.2f  (goal %.1fx: %s)%s%s\n", what.c_str(), reference.c_str(), ratio, goal,
                MetOrMissed(met), !met && whyMissed ? ": " : "", !met && whyMissed ? whyMissed : "");
}

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter)) return 1;
    std::printf("\nRatios to the plain transfer of the same bytes:\n");
    for (const char* n : {"1000", "10000"}) {
        const std::string arg = std::string("/") + n;
        PrintRatio(reporter, "BM_Load" + arg, "BM_PlainRead" + arg, 3.0,
                   "besides the read, an open of a database marks its file read-only and a close gives the mark "
                   "back (two changes of mode through a descriptor of the claimed file, five calls to the system), a fixed "
                   "cost that weighs most on the smallest file");
        // The tighter 1.3x goal applies only at 10,000 entries; at 1,000 entries the goal is 3x.
        PrintRatio(reporter, "BM_Save" + arg, "BM_PlainWriteSync" + arg, arg == "/10000" ? 1.3 : 3.0);
        PrintRatio(reporter, "BM_Save" + arg, "BM_PlainWrite" + arg, 3.0,
                   "a save waits for its file and then its folder to reach the disk, which the unflushed write "
                   "never does; the flushed write above is the like measure");
    }
    benchmark::Shutdown();
    return 0;
}
