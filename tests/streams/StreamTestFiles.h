/*
 * Gives each stream test its own empty scratch directory and the byte tools to fill and check it.
 * SetUp makes the directory and TearDown removes it, and Path maps a file name into it, so Path
 * only means something between the two. Tests build input or expected bytes with Hex, Ascii,
 * Append, operator+ and DBaseTable, write them with WriteBytes, open a stream on the file and
 * compare ReadBytes or Slice of what it wrote. RunCommand serves tests that call outside tools
 * through the shell.
 */
#pragma once

// Scratch files for the stream tests: one directory per test, bytes in and out.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace krtest {

using Bytes = std::vector<std::uint8_t>;

class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The name joins suite, test and process id, so no two tests, nor two runs side by side,
        // share files; anything left there from before is removed first.
        dir_ = std::filesystem::temp_directory_path() /
               ("kr_streams_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    // Removes the directory with all the test wrote in it.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Path("") gives the directory itself.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

inline Bytes ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadText(const std::string& file) {
    const Bytes b = ReadBytes(file);
    return std::string(b.begin(), b.end());
}

inline void WriteBytes(const std::string& file, const Bytes& bytes) {
    // Creates the file, or empties an existing one, before writing.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Patches bytes of an existing file in place.
inline void PatchBytes(const std::string& file, std::size_t at, const Bytes& bytes) {
    // Opening for reading and writing neither creates nor truncates, so only the bytes from at
    // onward are overwritten.
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(at));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// "8B 7C 0C" -> bytes; blanks are ignored.
inline Bytes Hex(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != '\n') digits += c;
    // Takes two digits at a time: "0A 00" gives 0x0A, 0x00; an odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Copies each char as one byte, so escapes above 0x7F go through unchanged.
inline Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
    // An offset at or past the end gives nothing, and the length is clipped: from 10 bytes, at 8
    // with n 5 gives 2.
    if (at >= b.size()) return {};
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + n)));
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// a is taken by value, so the left operand itself is left unchanged.
inline Bytes operator+(Bytes a, const Bytes& b) {
    Append(a, b);
    return a;
}

// A dBase table put together byte by byte: 32-byte header, descriptors, 0x0D,
// records (each given with its flag byte).
struct FieldSpec {
    std::string name;
    char letter;
    std::uint8_t width;
    std::uint8_t decimals = 0;
};

// recordLength 0: the sum of the widths and the flag byte.
inline Bytes DBaseTable(std::uint8_t version, const std::vector<FieldSpec>& fields,
                        const std::vector<std::string>& records, std::uint8_t indexFlag = 0,
                        std::size_t recordLength = 0) {
    // Two fields 5 and 10 wide give 1 + 5 + 10 = 16; a nonzero recordLength is written as given,
    // whatever the widths add up to.
    if (recordLength == 0) {
        recordLength = 1;
        for (const auto& f : fields) recordLength += f.width;
    }
    // A 32-byte header, one 32-byte descriptor per field and the 0x0D: two fields give 97.
    const std::size_t headerLength = 32 + 32 * fields.size() + 1;
    Bytes b(32, 0);
    b[0] = version;
    b[1] = 124;
    b[2] = 1;
    b[3] = 5;
    // Only byte 4 holds the record count, so it is right only up to 255 records.
    b[4] = static_cast<std::uint8_t>(records.size());
    b[8] = static_cast<std::uint8_t>(headerLength);
    b[9] = static_cast<std::uint8_t>(headerLength >> 8);
    b[10] = static_cast<std::uint8_t>(recordLength);
    b[11] = static_cast<std::uint8_t>(recordLength >> 8);
    b[28] = indexFlag;
    for (const auto& f : fields) {
        Bytes d(32, 0);
        // The name is copied as given, neither upper-cased nor cut.
        std::copy(f.name.begin(), f.name.end(), d.begin());
        d[11] = static_cast<std::uint8_t>(f.letter);
        d[16] = f.width;
        d[17] = f.decimals;
        Append(b, d);
    }
    b.push_back(0x0D);
    // Records go in as given: each string must begin with its flag byte and have recordLength
    // characters, and nothing follows the last.
    for (const auto& r : records) Append(b, Ascii(r));
    return b;
}

// Runs a command and gives what it printed; the exit code goes to `status`.
inline std::string RunCommand(const std::string& command, int& status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose gives the command's wait status, zero only when it exited with code 0; only stdout is
    // captured unless the command redirects stderr.
    status = ::pclose(p);
    return out;
}

} // namespace krtest
