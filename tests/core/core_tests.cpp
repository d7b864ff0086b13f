/*
 * Checks the platform core helpers one area per test, each against fixed expected values. The
 * areas are number and date encoding, string lists, variants, wildcards, file names and modes,
 * read-only marks, reached names, replacing files, streams, INI files, the code page and bounded
 * strings. The file-system tests share TempDir, one folder per process under the system temp
 * directory. Most of them delete it when done, and the next call creates it again. MakeFile and
 * ModeOf set up permission bits and read them back.
 */
#include "platform/core/BoundedString.h"
#include "platform/core/Codepage.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Extended80.h"
#include "platform/core/FileUtils.h"
#include "platform/core/IniFile.h"
#include "platform/core/ReachedName.h"
#include "platform/core/ReadOnlyMark.h"
#include "platform/core/ReplacingFile.h"
#include "platform/core/Streams.h"
#include "platform/core/StringList.h"
#include "platform/core/Text.h"
#include "platform/core/Variant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

using namespace kr;

namespace {
std::string TempDir() {
    // The process id in the name keeps two runs of the test binary out of each other's folder. The
    // trailing slash lets callers append a file name directly.
    auto p = std::filesystem::temp_directory_path() / ("krcore_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p.string() + "/";
}

using std::filesystem::perms;

// perms::mask keeps the setuid, setgid and sticky bits along with the nine rwx bits and drops the
// file type, so 02775 on a folder compares as 02775.
perms ModeOf(const std::string& name) { return std::filesystem::status(name).permissions() & perms::mask; }

// A file holding "x" with that mode.
void MakeFile(const std::string& name, perms mode) {
    // The temporary stream writes and closes at the end of this statement, before the mode is set.
    // A mode such as 0400 therefore cannot stop the write.
    std::ofstream(name) << "x";
    std::filesystem::permissions(name, mode);
}
} // namespace

TEST(Extended80, KnownEncodings) {
    struct Case { long double v; std::uint8_t bytes[10]; };
    // Each case is checked both ways: encoding must give exactly these ten bytes, and decoding
    // these bytes must give the value back unchanged.
    const Case cases[] = {
        {1.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {-2.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
        {0.5L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F}},
        {0.0L, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {3.0L, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x40}},
    };
    for (const auto& c : cases) {
        std::uint8_t out[10];
        EncodeExtended80(c.v, out);
        EXPECT_EQ(0, std::memcmp(out, c.bytes, 10)) << static_cast<double>(c.v);
        EXPECT_EQ(c.v, DecodeExtended80(c.bytes));
    }
    std::uint8_t out[10];
    // A date plus a time of day has a long fractional part, unlike the short values above, so this
    // checks that the round trip loses no mantissa bits.
    const long double stamp = EncodeDate(2026, 12, 16) + EncodeTime(11, 4, 43);
    EncodeExtended80(stamp, out);
    EXPECT_EQ(stamp, DecodeExtended80(out));
}

TEST(DateTime, DayNumbersAndFormatting) {
    // Day numbers count 1 January of year 1 as day 1, which puts 30 December 1899 at 693594.
    EXPECT_EQ(1.0, EncodeDate(1, 1, 1));
    EXPECT_EQ(693594.0, EncodeDate(1899, 12, 30));
    EXPECT_EQ(EncodeDate(2000, 3, 1) - EncodeDate(2000, 2, 28), 2.0);  // 2000 is a leap year
    int y, m, d;
    // The fraction 0.75 is a time of day and must not move the decoded date.
    DecodeDate(EncodeDate(2024, 2, 29) + 0.75, y, m, d);
    EXPECT_EQ(2024, y); EXPECT_EQ(2, m); EXPECT_EQ(29, d);
    // 23:59:59.6 rounds to the next day.
    const TDateTime t = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 600);
    // The 600 ms round the seconds up to 60, and the carry runs through minutes, hours, day, month
    // and year.
    EXPECT_EQ("20000101_000000", FormatDateTime("YYYYMMDD_HHNNSS", t));
    // By contrast, 400 ms rounds down and leaves 08:09:10 as it is.
    EXPECT_EQ("20240705_080910", FormatDateTime("YYYYMMDD_HHNNSS", EncodeDate(2024, 7, 5) + EncodeTime(8, 9, 10, 400)));
}

TEST(StringList, TextSplitAndJoin) {
    TStringList l;
    // CR LF, a lone CR and a lone LF each end a line, and the unterminated "d" still counts.
    // GetText ends every line with CR LF, the last one included.
    l.SetText("a\r\nb\rc\nd");
    ASSERT_EQ(4, l.Count());
    EXPECT_EQ("a\r\nb\r\nc\r\nd\r\n", l.GetText());
    // In SetText, the 0x1A byte ends the text, so only "x" and "y" are kept.
    l.SetText(std::string("x\ny") + '\x1A' + "ignored");
    EXPECT_EQ(2, l.Count());
    // SetText breaks a line longer than 255 characters: 300 = 255 + 45.
    l.SetText(std::string(300, 'q'));
    ASSERT_EQ(2, l.Count());
    EXPECT_EQ(255u, l[0].size());
    EXPECT_EQ(45u, l[1].size());
    // Empty text gives no lines, not one empty line.
    l.SetText("");
    EXPECT_EQ(0, l.Count());
    // A final CR LF adds no line, but the empty line between two terminators is kept.
    l.SetText("one\r\n\r\nthree\r\n");
    EXPECT_EQ(3, l.Count());
    EXPECT_EQ("", l[1]);
    // Whole: lines of any length, and a 0 or 0x1A byte is a character like any other.
    const std::string odd = std::string(300, 'q') + '\0' + '\x1A' + "z";
    l.SetTextWhole(odd + "\r\n\r\nlast");
    // Here too the text after the last terminator is a line of its own.
    ASSERT_EQ(3, l.Count());
    EXPECT_EQ(odd, l[0]);
    EXPECT_EQ("", l[1]);
    EXPECT_EQ("last", l[2]);
}

TEST(StringList, SortedOrderAndSearch) {
    // With true the list keeps itself sorted as text with ASCII case ignored. That is why "10"
    // comes before "9" and "b" before "B2".
    TStringList l(true);
    for (const char* s : {"b", "10", "B2", "-1", "9", "a", "ab"}) l.Add(s);
    std::vector<std::string> got;
    for (int i = 0; i < l.Count(); ++i) got.push_back(l[i]);
    EXPECT_EQ((std::vector<std::string>{"-1", "10", "9", "a", "ab", "b", "B2"}), got);
    // "A" finds "a", which sorted to index 3.
    EXPECT_EQ(3, l.IndexOf("A"));  // ASCII case ignored
    TStringList u;
    u.Add("Ä");
    EXPECT_EQ(-1, u.IndexOf("ä"));  // national letters are not folded
}

TEST(Variant, ConversionsAndEquality) {
    // Integers compare by value whatever their width.
    EXPECT_TRUE(Variant::FromUInt32(5) == Variant::FromUInt8(5));
    EXPECT_TRUE(Variant::FromInt16(-3) == Variant::FromInt64(-3));
    // Strings compare with case.
    EXPECT_FALSE(Variant::FromString("abc") == Variant::FromString("ABC"));
    // A string never equals a number, even when its text reads as that number.
    EXPECT_FALSE(Variant::FromString("5") == Variant::FromInt32(5));
    EXPECT_EQ("-42", Variant::FromInt32(-42).ToString());
    EXPECT_EQ("4294967295", Variant::FromUInt32(4294967295u).ToString());
    EXPECT_EQ("TRUE", Variant::FromBool(true).ToString());
    EXPECT_EQ("1.5", Variant::FromReal64(1.5).ToString());
    // A currency value is an integer scaled by 10000, so 123456 prints as 12.3456.
    EXPECT_EQ("12.3456", Variant::FromCurrency(123456).ToString());
    EXPECT_TRUE(Variant::FromString("true").ToBool());
    // Blanks around the digits are ignored when a string is converted.
    EXPECT_EQ(17, Variant::FromString(" 17 ").ToInt64());
    // Text that does not parse as a number raises EConvertError instead of giving a default.
    EXPECT_THROW(Variant::FromString("x1").ToInt64(), EConvertError);
}

TEST(Text, WildcardMatch) {
    struct Case { const char* text; const char* pattern; bool match; };
    // "*" also matches the empty text, "?" matches exactly one character, and case counts. A match
    // must cover the whole text, so "ab" does not match "abc". "*abd" needs the star to move past
    // the first "ab".
    const Case cases[] = {
        {"", "*", true}, {"abc", "*", true}, {"abc", "a?c", true}, {"abc", "A?c", false},
        {"abc", "ab", false}, {"abcabd", "*abd", true}, {"ab", "a*b*", true}, {"a", "??", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.match, WildcardMatch(c.text, c.pattern)) << c.text << " ~ " << c.pattern;
}

// A companion file's name changes only the last path component: the memo file of a
// table always stands beside it, whatever dots the folders hold.
TEST(FileUtils, ExtensionsBelongToTheLastPathComponent) {
    // The cases show how ChangeFileExtKeepCase picks the case. It writes the new extension in
    // lower case when the old one was all lower case ("keys.dbf" gives "keys.dbt"), and as given
    // otherwise. A name that begins with a dot, and "..", count as having no extension.
    const struct {
        const char* name;
        const char* ext;  // ExtractFileExt
        const char* dbt;  // ChangeFileExt(name, ".DBT")
        const char* kept; // ChangeFileExtKeepCase(name, ".DBT")
    } cases[] = {
        {"/a/my.dir/EXPORT", "", "/a/my.dir/EXPORT.DBT", "/a/my.dir/EXPORT.DBT"},
        {"/a/my.dir/keys.dbf", ".dbf", "/a/my.dir/keys.DBT", "/a/my.dir/keys.dbt"},
        {"/home/u/.keyroll/backup", "", "/home/u/.keyroll/backup.DBT", "/home/u/.keyroll/backup.DBT"},
        {"/home/u/.keyroll", "", "/home/u/.keyroll.DBT", "/home/u/.keyroll.DBT"},
        {"/home/u/.keyroll.dbf", ".dbf", "/home/u/.keyroll.DBT", "/home/u/.keyroll.dbt"},
        {"KEYS", "", "KEYS.DBT", "KEYS.DBT"},
        {"KEYS.DBF", ".DBF", "KEYS.DBT", "KEYS.DBT"},
        {"Keys.Dbf", ".Dbf", "Keys.DBT", "Keys.DBT"},
        {"keys.", ".", "keys.DBT", "keys.DBT"},
        {"/a/b.c/..", "", "/a/b.c/...DBT", "/a/b.c/...DBT"},
        {"keys.dbt", ".dbt", "keys.DBT", "keys.dbt"},  // already the extension: left alone
        {"/a/x.tar.gz", ".gz", "/a/x.tar.DBT", "/a/x.tar.dbt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.ext, ExtractFileExt(c.name)) << c.name;
        EXPECT_EQ(c.dbt, ChangeFileExt(c.name, ".DBT")) << c.name;
        EXPECT_EQ(c.kept, ChangeFileExtKeepCase(c.name, ".DBT")) << c.name;
    }
}

TEST(FileUtils, NamesAndAttributes) {
    EXPECT_EQ("KEYS.DBF", ChangeFileExt("KEYS", ".DBF"));
    EXPECT_EQ("", ExtractFileExt("KEYS"));
    const std::string dir = TempDir();
    EXPECT_TRUE(FileExists(dir));  // a directory counts
    const std::string f = dir + "Data.DBT";
    std::ofstream(f) << "hello";
    EXPECT_EQ(5, FileSizeByName(f));
    // A missing file reports size 0 instead of failing.
    EXPECT_EQ(0, FileSizeByName(dir + "missing"));
    // The lookup answers the spelling that is actually on disk.
    EXPECT_EQ(f, FindFileIgnoreCase(dir + "DATA.dbt"));
    EXPECT_TRUE(SetFileAttr(f, faReadOnly));
    EXPECT_EQ(faReadOnly, GetFileAttr(f));
    EXPECT_TRUE(SetFileAttr(f, faNormal));
    EXPECT_EQ(faNormal, GetFileAttr(f));
    // The original is made 0600 before the copy so the check below can see whether the mode is
    // carried over.
    std::filesystem::permissions(f, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(CopyFile(f, dir + "copy"));
    EXPECT_EQ(5, FileSizeByName(dir + "copy"));
    // A copy of a private file stays private.
    EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
              std::filesystem::status(dir + "copy").permissions());
    std::filesystem::remove_all(dir);
}

TEST(FileUtils, ReadOnlyTakesEveryWriteBitAndNormalGivesTheOwnersBack) {
    const std::string dir = TempDir();
    const std::string shared = dir + "shared";
    std::ofstream(shared) << "x";
    // Starting from 0666 shows that read-only clears the group and other write bits too (giving
    // 0444). Normal gives back only the owner's bit (giving 0644).
    std::filesystem::permissions(shared, perms(0666));
    EXPECT_TRUE(SetFileAttr(shared, faReadOnly));
    EXPECT_EQ(perms(0444), ModeOf(shared));
    EXPECT_TRUE(SetFileAttr(shared, faNormal));
    EXPECT_EQ(perms(0644), ModeOf(shared));
    // A folder is never touched.
    const std::string folder = dir + "folder";
    std::filesystem::create_directory(folder);
    // The setgid bit is included so that the check below also proves a refused call keeps the
    // special bits.
    std::filesystem::permissions(folder, perms(02775));
    EXPECT_FALSE(SetFileAttr(folder, faReadOnly));
    EXPECT_FALSE(SetFileAttr(folder, faNormal));
    EXPECT_EQ(perms(02775), ModeOf(folder));
    std::filesystem::remove_all(dir);
}

TEST(ReadOnlyMark, GivesBackExactlyWhatItTookToThatFileOnly) {
    const std::string dir = TempDir();
    const std::string name = dir + "marked";

    // Touched while marked (its change time moves): still the same file.
    MakeFile(name, perms(0660));
    {
        // Take clears exactly the write bits that are set, 0660 becoming 0440. GiveBack restores
        // those same bits, not a fixed mode.
        TReadOnlyMark mark;
        EXPECT_TRUE(mark.Take(name));
        EXPECT_EQ(perms(0440), ModeOf(name));
        ::utimensat(AT_FDCWD, name.c_str(), nullptr, 0);
        ::chown(name.c_str(), ::geteuid(), ::getegid());
        EXPECT_TRUE(mark.GiveBack(name));
        EXPECT_EQ(perms(0660), ModeOf(name));
    }

    // Deleted while marked, and another file made under its name (by another
    // program): that file keeps its mode, neither the bits taken from the first
    // nor the owner's write permission.
    std::filesystem::remove(name);
    MakeFile(name, perms(0666));
    {
        TReadOnlyMark mark;
        EXPECT_TRUE(mark.Take(name));
        std::filesystem::remove(name);
        MakeFile(name, perms(0400));
        // The file now at the name is a different one, so GiveBack refuses and changes nothing
        // there.
        EXPECT_FALSE(mark.GiveBack(name));
        EXPECT_EQ(perms(0400), ModeOf(name));
    }

    const std::string folder = dir + "folder";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, perms(0775));
    TReadOnlyMark mark;
    // A folder is refused at Take, and GiveBack on it then has no mark to give back.
    EXPECT_FALSE(mark.Take(folder));
    EXPECT_FALSE(mark.GiveBack(folder));
    EXPECT_EQ(perms(0775), ModeOf(folder));
    std::filesystem::remove_all(dir);
}

TEST(ReadOnlyMark, ThroughADescriptorGoesBackToTheMarkedFileOnly) {
    const std::string dir = TempDir();
    // Marks the file through a descriptor that is closed at once, as a claim's may be.
    const auto take = [](TReadOnlyMark& mark, const std::string& name) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        // Take runs only if both open and fstat succeeded. The descriptor is closed right after,
        // so the mark must work without it staying open.
        const bool taken = fd >= 0 && ::fstat(fd, &st) == 0 && mark.Take(fd, st);
        if (fd >= 0) ::close(fd);
        return taken;
    };
    const std::string name = dir + "marked", moved = dir + "moved";

    // Touched, and moved to another name by another program: still the file marked.
    MakeFile(name, perms(0660));
    {
        TReadOnlyMark mark;
        EXPECT_TRUE(take(mark, name));
        EXPECT_EQ(perms(0440), ModeOf(name));
        ::utimensat(AT_FDCWD, name.c_str(), nullptr, 0);
        std::filesystem::rename(name, moved);
        MakeFile(name, perms(0400));  // another file at the name
        // GiveBack by the old name reaches the renamed file and answers true, while the new file
        // at the name keeps its 0400.
        EXPECT_TRUE(mark.GiveBack(name));
        EXPECT_EQ(perms(0660), ModeOf(moved));
        EXPECT_EQ(perms(0400), ModeOf(name));
    }

    // Deleted while marked, another file made under its name: that file keeps its mode.
    std::filesystem::remove(name);
    MakeFile(name, perms(0666));
    {
        TReadOnlyMark mark;
        EXPECT_TRUE(take(mark, name));
        std::filesystem::remove(name);
        MakeFile(name, perms(0400));
        // The result is not checked here; only the replacement file's mode matters.
        mark.GiveBack(name);
        EXPECT_EQ(perms(0400), ModeOf(name));
    }

    // Marked again by name while marked through a descriptor: one mark, given back once.
    std::filesystem::remove(name);
    MakeFile(name, perms(0644));
    {
        TReadOnlyMark mark;
        EXPECT_TRUE(take(mark, name));
        // The second Take by name finds the same file already marked. A single GiveBack then
        // restores 0644, so the already cleared bits were not recorded again as the original mode.
        EXPECT_TRUE(mark.Take(name));
        EXPECT_EQ(perms(0444), ModeOf(name));
        EXPECT_TRUE(mark.GiveBack(name));
        EXPECT_EQ(perms(0644), ModeOf(name));
    }

    const std::string folder = dir + "folder";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, perms(0775));
    {
        TReadOnlyMark mark;
        EXPECT_FALSE(take(mark, folder));
        EXPECT_EQ(perms(0775), ModeOf(folder));
    }
    std::filesystem::remove_all(dir);
}

TEST(ReachedName, FollowsLinksToTheFileTheyLeadToAndActsOnlyThere) {
    const std::string dir = TempDir() + "reach/";
    // Leftovers from an earlier test in this process are removed so the symlink calls below cannot
    // fail on existing names.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "real/sub");
    // The link targets are relative and resolve from the link's own folder: "folder" leads to
    // real, and real/file leads to real/sub/f.
    ASSERT_EQ(0, ::symlink("real", (dir + "folder").c_str()));
    ASSERT_EQ(0, ::symlink("sub/f", (dir + "real/file").c_str()));
    // The two links point at each other, so the path never resolves.
    ASSERT_EQ(0, ::symlink((dir + "loop2").c_str(), (dir + "loop1").c_str()));
    ASSERT_EQ(0, ::symlink((dir + "loop1").c_str(), (dir + "loop2").c_str()));
    struct Case {
        std::string path, folder, name;
        TReachedName::tState state;
    };
    const Case cases[] = {
        {dir + "folder/file", dir + "real/sub/", "f", TReachedName::tState::Reached},  // a file that is not there yet
        {dir + "folder/./x", dir + "real/", "x", TReachedName::tState::Reached},
        {dir + "loop1", "", "", TReachedName::tState::Unreachable},
        {dir + "none/x", "", "", TReachedName::tState::Unreachable},
        {"", "", "", TReachedName::tState::Unreachable},
    };
    for (const Case& c : cases) {
        const TReachedName at(c.path);
        EXPECT_EQ(c.state, at.State()) << c.path;
        if (!at.Reached()) continue;
        EXPECT_EQ(c.folder, at.FolderPath()) << c.path;
        EXPECT_EQ(c.name, at.Name()) << c.path;
        // What is opened is opened in the folder reached, whatever its path names now.
        std::filesystem::rename(dir + "real", dir + "moved");
        // O_EXCL makes the create fail if a file of that name already exists.
        const int fd = at.Open(O_WRONLY | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(fd, 0) << c.path;
        if (fd >= 0) ::close(fd);
        std::filesystem::rename(dir + "moved", dir + "real");
        EXPECT_TRUE(std::filesystem::exists(c.folder + c.name)) << c.path;
        std::filesystem::remove(c.folder + c.name);
    }
    // A link put at the last name after it was reached is never followed.
    const TReachedName at(dir + "late");
    ASSERT_EQ(0, ::symlink("real/sub/target", (dir + "late").c_str()));
    EXPECT_LT(at.Open(O_WRONLY | O_CREAT, 0600), 0);
    EXPECT_EQ(ELOOP, errno);
    EXPECT_FALSE(std::filesystem::exists(dir + "real/sub/target"));
}

TEST(ReplacingFile, ReplacesOnlyTheFileItWasToldOf) {
    const std::string dir = TempDir() + "replace/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string target = dir + "t";
    std::ofstream(target) << "checked";
    struct stat checked {};
    // This stat is the identity that isChecked accepts. A file put at the name later has a
    // different one.
    ASSERT_EQ(0, ::stat(target.c_str(), &checked));
    // An st_mode of 0 stands for no file at the name (the second part uses it that way), so
    // isChecked never accepts an empty place.
    const auto isChecked = [&](const struct stat& st) { return st.st_mode != 0 && SameFile(st, checked); };
    // Another file put at the name meanwhile stays, and so does the new one.
    std::ofstream(dir + "other") << "other";
    // The rename puts a different file at the target's name after the check.
    ASSERT_EQ(0, ::rename((dir + "other").c_str(), target.c_str()));
    {
        TReplacingFile file{TReachedName(target)};
        ASSERT_GE(file.Create(O_WRONLY), 0);
        // CommitOver hands the stat of whatever now stands at the name to the predicate. When the
        // predicate says no, the answer is Changed and the file at the name is left as it was.
        EXPECT_EQ(TReplacingFile::tPlaced::Changed, file.CommitOver(isChecked));
    }
    std::ifstream in(target);
    std::string text;
    in >> text;
    EXPECT_EQ("other", text);
    // Where no file stands, a file that appears meanwhile is not replaced either.
    std::filesystem::remove(target);
    TReplacingFile free{TReachedName(target)};
    const int fd = free.Create(O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(1, ::write(fd, "n", 1));
    std::ofstream(target) << "appeared";
    // The predicate accepts only an empty place, so a file that appeared after Create blocks the
    // commit.
    EXPECT_EQ(TReplacingFile::tPlaced::Changed, free.CommitOver([](const struct stat& st) { return st.st_mode == 0; }));
    std::filesystem::remove(target);
    // After a Changed answer the same object can commit again. Once the name is free, the one byte
    // written earlier is placed there.
    EXPECT_EQ(TReplacingFile::tPlaced::Placed, free.CommitOver([](const struct stat& st) { return st.st_mode == 0; }));
    EXPECT_EQ(1u, std::filesystem::file_size(target));
}

TEST(FileNames, ALongNameIsShortenedToFitAndNeverInsideACharacter) {
    const std::string tail = "_20261217_101010.KYRDB";
    EXPECT_EQ("/a/b" + tail, FitFileName("/a/b", tail));
    // The tail is 22 bytes and the last path component may hold 255, so the name keeps 233 'k' and
    // the "/d/" folder is kept whole.
    EXPECT_EQ("/d/" + std::string(255 - tail.size(), 'k') + tail, FitFileName("/d/" + std::string(300, 'k'), tail));
    // "ü" is two bytes: a cut between them takes the whole character away.
    std::string umlauts;
    for (int i = 0; i < 150; ++i) umlauts += "\xc3\xbc";
    const std::string fitted = FitFileName(umlauts, tail);
    // The 233 bytes of room would end in the middle of a "ü", so that whole character goes. That
    // leaves 232 bytes, 116 characters, and 254 in all.
    EXPECT_EQ(254u, fitted.size());
    EXPECT_EQ(0u, (fitted.size() - tail.size()) % 2);
}

TEST(Streams, MemoryGrowthAndShortReads) {
    TMemoryStream m;
    const char one = 'x';
    m.WriteBuffer(&one, 1);
    // Capacity grows in steps of 8192: one byte takes 8192, and 8194 bytes take 16384.
    EXPECT_EQ(8192u, m.Capacity());
    std::string big(8193, 'y');
    m.WriteBuffer(big.data(), big.size());
    EXPECT_EQ(16384u, m.Capacity());
    m.SetPosition(8190);
    char buf[8];
    // Only 4 bytes remain after position 8190, and a short read throws instead of returning fewer
    // bytes.
    EXPECT_THROW(m.ReadBuffer(buf, 8), EStreamError);
    // Growing again after shrinking shows zeros, not the old bytes.
    m.SetSize(2);
    m.SetSize(20000);
    EXPECT_EQ(0, m.Memory()[2]);
    EXPECT_EQ(0, m.Memory()[8193]);
    EXPECT_EQ(0, m.Memory()[19999]);

    const std::string dir = TempDir();
    EXPECT_THROW(TFileStream(dir + "none", fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(dir + "no/such/dir", fmCreate), EFCreateError);
    {
        TFileStream f(dir + "s", fmCreate);
        f.WriteBuffer("abc", 3);
        f.SetPosition(1);
        // From position 1 only 2 of the 3 bytes remain, so the read throws.
        EXPECT_THROW(f.ReadBuffer(buf, 3), EStreamError);
    }
    std::filesystem::remove_all(dir);
}

TEST(IniFile, RoundTripAndDefaults) {
    const std::string dir = TempDir();
    {
        TBaseIniFile ini(dir + "Keyroll.INI");
        EXPECT_FALSE(ini.ReadBool("Data", "Backup", false));
        EXPECT_EQ("def", ini.ReadString("Data", "ExpImpFilename", "def"));
        ini.WriteBool("Data", "Backup", true);
        ini.WriteString("Data", "ExpImpFilename", "/x/KEYS.csv");
    }
    // The first object has gone out of scope before this one reads the file.
    TBaseIniFile again(dir + "Keyroll.INI");
    // Section and key names are matched without regard to case.
    EXPECT_TRUE(again.ReadBool("data", "backup", false));
    EXPECT_EQ("/x/KEYS.csv", again.ReadString("Data", "ExpImpFilename", ""));
    std::ifstream in(dir + "Keyroll.INI");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // Booleans are stored as 1.
    EXPECT_NE(std::string::npos, all.find("Backup=1"));
    std::filesystem::remove_all(dir);
}

TEST(Codepage, Cp850RoundTrip) {
    // Each of the five characters becomes one byte, and the unknown one becomes '?'.
    const std::string cp = Utf8ToCp850("äöüß€");
    ASSERT_EQ(5u, cp.size());
    EXPECT_EQ('\x84', cp[0]);
    EXPECT_EQ('\xE1', cp[3]);
    EXPECT_EQ('?', cp[4]);  // the euro sign is not in code page 850
    // The '?' comes back as '?', so characters outside the code page do not survive a round trip.
    EXPECT_EQ("äöüß?", Cp850ToUtf8(cp));
}

TEST(BoundedString, LayoutAndDamagedLength) {
    std::uint8_t buf[6];
    // The field is a length byte followed by the capacity in bytes, so "abcdefg" is cut to its
    // first 5 characters.
    WriteBoundedString(buf, 5, "abcdefg");
    const std::uint8_t expect[6] = {5, 'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(0, std::memcmp(buf, expect, 6));
    // The bytes after a shorter text are zeroed, not left from the previous write.
    WriteBoundedString(buf, 5, "ab");
    const std::uint8_t expect2[6] = {2, 'a', 'b', 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(buf, expect2, 6));
    buf[0] = 200;  // a damaged length never reads past the field
    // The length byte is clamped to the capacity, so 200 reads as 5.
    EXPECT_EQ(5u, ReadBoundedString(buf, 5).size());
}
