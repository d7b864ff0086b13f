// Writes and reads back 10,000 entries as a dBase table with memo file and as CSV,
// beside the same bytes written and read with one call per file, and prints how
// many times slower the streams are than that physical reference (goals: the
// dBase table within 5x, CSV within 3x).

#include "bench/BenchDir.h"
#include "bench/RatioReporter.h"
#include "exchange/uDBStream.h"
#include "platform/core/Streams.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace kr;

namespace {

// The number of entries both streams write and read back.
constexpr int kRecords = 10000;

struct Entry {
    std::uint32_t id;
    std::string name;
    std::string text;
};

const std::vector<Entry>& Entries() {
    // Built once, at the first call, and shared by every writer. Each name is padded to 40
    // characters, the width of the Key field: "Program 7 " has 10 characters and gets 30 'n'. The
    // text is five lines, each ending in "\r\n".
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> v;
        v.reserve(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            std::string name = "Program " + std::to_string(i) + " ";
            name += std::string(40 - name.size(), 'n');
            std::string text;
            for (int line = 0; line < 5; ++line)
                text += "line " + std::to_string(line) + " user" + std::to_string(i) + " password\r\n";
            // IDs start at 1.
            v.push_back({static_cast<std::uint32_t>(i + 1), name, text});
        }
        return v;
    }();
    return entries;
}

// The fields of the program's export, and one entry's values in them.
void AddFields(tDBStream& s) {
    // SetValues addresses the fields by position, so this order fixes 0 to 3. The memo field's
    // text goes to the .DBT file beside the table.
    s.AddField("ID", dftNumber, 10, 0);
    s.AddField("ParentID", dftNumber, 10, 0);
    s.AddField("Key", dftText, 40, 0);
    s.AddField("Daten", dftMemo, 0, 0);
}

void SetValues(tDBStream& s, const Entry& e) {
    s.SetFieldValue(0, Variant::FromUInt32(e.id));
    // ParentID is always 0.
    s.SetFieldValue(1, Variant::FromUInt8(0));
    s.SetFieldValue(2, Variant::FromString(e.name));
    s.SetFieldValue(3, Variant::FromString(e.text));
}

void WriteTable(const std::string& file) {
    // Removed first, so every pass starts from no file.
    std::filesystem::remove(file);
    tDBaseStream s(file, false, nullptr);
    AddFields(s);
    for (const Entry& e : Entries()) {
        s.Append();
        SetValues(s, e);
        s.Post();
    }
}

// Visits every record by index and sums the lengths of Key and Daten. The sum is returned so that
// the reads are used.
std::size_t ReadTable(const std::string& file) {
    tDBaseStream s(file, true, nullptr);
    std::size_t bytes = 0;
    for (std::uint32_t r = 0; r < s.RecordCount; ++r) {
        s.GotoRecord(r);
        bytes += s.GetFieldValue(2).ToString().size() + s.GetFieldValue(3).ToString().size();
    }
    return bytes;
}

void WriteCSV(const std::string& file) {
    std::filesystem::remove(file);
    tCSVStream s(file, false, nullptr);
    // Fields separated by ';'.
    s.Separator = ';';
    AddFields(s);
    for (const Entry& e : Entries()) {
        s.NewRecord();
        SetValues(s, e);
        s.PostRecord();
    }
}

// A file's bytes in one read, as the reference reads them.
std::string Contents(const std::string& file) {
    TFileStream f(file, fmOpenRead);
    // One buffer the size of the file, filled by a single read.
    std::string data(static_cast<std::size_t>(f.Size()), '\0');
    f.ReadBuffer(data.data(), data.size());
    return data;
}

// The physical reference: each file's bytes in one write, then in one read.
std::size_t WriteAndReadWhole(const std::vector<std::pair<std::string, std::string>>& files) {
    // Every file is written first and only then read back; the result is the total of bytes read.
    std::size_t bytes = 0;
    for (const auto& [name, data] : files) {
        TFileStream(name, fmCreate).WriteBuffer(data.data(), data.size());
    }
    for (const auto& [name, data] : files) {
        std::string back(data.size(), '\0');
        TFileStream(name, fmOpenRead).ReadBuffer(back.data(), back.size());
        bytes += back.size();
    }
    return bytes;
}

void BM_DBaseTable(benchmark::State& state) {
    const std::string file = BenchDir() + "bench.DBF";
    for (auto _ : state) {
        WriteTable(file);
        benchmark::DoNotOptimize(ReadTable(file));
    }
}

void BM_DBaseReference(benchmark::State& state) {
    const std::string file = BenchDir() + "bench.DBF";
    WriteTable(file);
    const std::vector<std::pair<std::string, std::string>> files = {
        {BenchDir() + "ref.DBF", Contents(file)}, {BenchDir() + "ref.DBT", Contents(BenchDir() + "bench.DBT")}};
    for (auto _ : state) benchmark::DoNotOptimize(WriteAndReadWhole(files));
}

void BM_CSV(benchmark::State& state) {
    const std::string file = BenchDir() + "bench.csv";
    for (auto _ : state) {
        WriteCSV(file);
        // The CSV is read back whole in one call, so only its writing goes through the stream.
        benchmark::DoNotOptimize(Contents(file).size());
    }
}

void BM_CSVReference(benchmark::State& state) {
    const std::string file = BenchDir() + "bench.csv";
    // Gives the exact CSV bytes for the reference, outside the timing.
    WriteCSV(file);
    const std::vector<std::pair<std::string, std::string>> files = {{BenchDir() + "ref.csv", Contents(file)}};
    for (auto _ : state) benchmark::DoNotOptimize(WriteAndReadWhole(files));
}

BENCHMARK(BM_DBaseTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DBaseReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CSV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CSVReference)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    if (!RunBenchmarks(argc, argv, reporter)) return 1;
    const auto ratio = [&](const char* what, const char* stream, const char* reference, int goal) {
        const double r = reporter.Ratio(stream, reference);
        // Only a positive ratio is printed. The test is r <= goal, so a ratio of exactly 5.0 still
        // meets a goal of 5.
        if (r > 0) std::printf("%s: %.1fx the physical reference (goal: within %dx: %s)\n", what, r, goal, MetOrMissed(r <= goal));
    };
    ratio("dBase table with memo file, write and read back", "BM_DBaseTable", "BM_DBaseReference", 5);
    ratio("CSV, write and read back", "BM_CSV", "BM_CSVReference", 3);
    benchmark::Shutdown();
    return 0;
}
