// What another user, another export or a failing disk does while an export places
// its files: a planted file or link never gets the export, two exports to one pair
// leave one whole pair, a failure leaves what it says, and a memo file's link of any
// name is followed.

#include "ExchangeFixture.h"

#include "../engine/EngineTestSupport.h"
#include "exchange/ExportFiles.h"
#include "platform/core/FileUtils.h"
#include "platform/core/OverwriteFile.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <grp.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kr;
using namespace krtest;
namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

unsigned OwnerOf(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_uid : ~0u;
}

std::vector<std::string> WorkFoldersIn(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (Contains(e.path().filename().string(), ".keyroll-export-")) found.push_back(e.path().string());
    return found;
}

class ExportRaceTest : public ExchangeTest {
protected:
    // Replaces the entries by `count` entries whose names and texts carry `tag`.
    void Fill(const std::string& tag, int count) {
        db.ClearCodes();
        for (int i = 0; i < count; ++i) Add(tag + " entry " + std::to_string(i), tag + " text " + std::to_string(i));
    }
    // Forks a child that runs body once the returned descriptor is written to.
    pid_t Start(const std::function<int()>& body, int& go) {
        int p[2];
        if (::pipe(p) != 0) return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(p[1]);
            char c;
            (void)::read(p[0], &c, 1);
            ::_exit(body());
        }
        ::close(p[0]);
        go = p[1];
        return pid;
    }
    static int Wait(pid_t pid) {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

} // namespace

// Another user (2001) plants empty files open to all, and links to a file of the
// exporting user, at the names an export uses in a sticky folder everyone may write
// to, and removes them again, while the user (2002) and root export there. No
// planted file ever gets a byte of an export or an exporter's ownership handed over,
// and the user's other file is never written.
TEST_F(ExportRaceTest, FilesAndLinksPlantedInAStickyFolderNeverGetTheExport) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users";
    ASSERT_EQ(0, ::chmod(dir_.c_str(), 0755));
    const std::string drop = Path("drop"), home = Path("home");
    fs::create_directory(drop);
    fs::create_directory(home);
    ASSERT_EQ(0, ::chmod(drop.c_str(), 01777));
    ASSERT_EQ(0, ::chown(home.c_str(), 2002, 2002));
    const std::string precious = home + "/precious.KYRDB";
    WriteBytes(precious, Ascii("the user's own file"));
    ASSERT_EQ(0, ::chown(precious.c_str(), 2002, 2002));
    ASSERT_EQ(0, ::chmod(precious.c_str(), 0666));  // writable: only a check keeps an export off it
    Add("Mail", "user\r\npw");
    const std::vector<std::string> names = {"p.csv", "p.dbf", "p.dbt"};

    // The planter: at most 200,000 tries or 40 seconds, whichever ends first; it
    // stops early once the exporters are done. Exit 1 when a planted file got anything.
    int go = -1;
    const pid_t planter = Start(
        [&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(2001) != 0 || ::setuid(2001) != 0) return 100;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
            for (long i = 0; i < 200000 && std::chrono::steady_clock::now() < end; ++i) {
                if (::access((drop + "/done").c_str(), F_OK) == 0) break;
                const std::string name = drop + "/" + names[static_cast<std::size_t>(i) % names.size()];
                if (i / 3 % 2 == 0) {
                    const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
                    if (fd < 0) continue;
                    (void)::fchmod(fd, 0666);
                    for (int spin = 0; spin < 200; ++spin) (void)::getppid();
                    struct stat st {};
                    // The file it made, or a file of its own that took the name.
                    const bool leaked = (::fstat(fd, &st) == 0 && st.st_size != 0) ||
                                        (::lstat(name.c_str(), &st) == 0 && st.st_uid == 2001 && st.st_size != 0);
                    ::close(fd);
                    ::unlink(name.c_str());
                    if (leaked) return 1;
                } else if (::symlink(precious.c_str(), name.c_str()) == 0) {
                    for (int spin = 0; spin < 200; ++spin) (void)::getppid();
                    ::unlink(name.c_str());
                }
            }
            return 0;
        },
        go);
    ASSERT_GT(planter, 0);
    ASSERT_EQ(1, ::write(go, "g", 1));
    ::close(go);
    int refused = 0;
    for (const unsigned exporter : {2002u, 0u}) {
        const int rc = kr::test::RunAsUser({exporter, exporter, {}}, [&] {
            int said = 0;
            for (int round = 0; round < 150; ++round) {
                ex.FileName = drop + (round % 2 ? "/p.csv" : "/p.dbf");
                const std::string error = ExportError(ex, round % 2 ? kxtCSV : kxtDBase);
                if (error != "no error") ++said;
                if (error != "no error" && !Contains(error, "No file has been changed.")) {
                    std::fprintf(stderr, "%s\n", error.c_str());
                    return 101;
                }
                for (const std::string& n : names) ::unlink((drop + "/" + n).c_str());  // the exporter's own files
            }
            return std::min(said, 99);
        });
        EXPECT_LT(rc, 100) << exporter;
        refused += rc;
    }
    WriteBytes(drop + "/done", Ascii("done"));
    EXPECT_EQ(Wait(planter), 0) << "a planted file got what an export wrote";
    EXPECT_EQ(ReadText(precious), "the user's own file");
    for (const auto& e : fs::directory_iterator(drop)) {
        struct stat st {};
        ASSERT_EQ(0, ::lstat(e.path().c_str(), &st));
        EXPECT_FALSE(st.st_uid == 2001 && st.st_size != 0) << e.path();
    }
    EXPECT_TRUE(WorkFoldersIn(drop).empty());
    RecordProperty("refused", refused);
}

// Two processes export different databases to one pair at the same moment, again and
// again: the pair left is always one export's table with its own memo file, and an
// export that says it is done is the one left unless the other came after it.
// 200 rounds in all, in eight tests of 25, each within its time on a busy machine.
class TwoExportsAtOnce : public ExportRaceTest, public ::testing::WithParamInterface<int> {};

TEST_P(TwoExportsAtOnce, ToOnePairLeaveOneWholePair) {
    Fill("B", 40);
    const std::vector<Entry> b = Entries();
    Fill("A", 40);
    const std::vector<Entry> a = Entries();
    ex.FileName = Path("t.dbf");
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("part " + std::to_string(GetParam()));
        int goA = -1, goB = -1;
        const auto exportAs = [&](const std::string& tag) {
            return [&, tag] {
                Fill(tag, 40);
                const std::string error = ExportError(ex, kxtDBase);
                if (error == "no error") return 0;
                return Contains(error, "No file has been changed.") ? 1 : 2;
            };
        };
        const pid_t pa = Start(exportAs("A"), goA), pb = Start(exportAs("B"), goB);
        ASSERT_EQ(1, ::write(goA, "g", 1));
        ASSERT_EQ(1, ::write(goB, "g", 1));
        ::close(goA);
        ::close(goB);
        const int ra = Wait(pa), rb = Wait(pb);
        ASSERT_LT(ra, 2) << round;
        ASSERT_LT(rb, 2) << round;
        ASSERT_TRUE(ra == 0 || rb == 0) << "neither export was placed, round " << round;
        ASSERT_EQ(ImportError(ex, kxtDBase), "no error") << round;
        const std::vector<Entry> left = Entries();
        ASSERT_TRUE((left == a && ra == 0) || (left == b && rb == 0)) << "round " << round << ": " << left.front();
    }
    EXPECT_TRUE(WorkFoldersIn(dir_.string()).empty());
}

INSTANTIATE_TEST_SUITE_P(TwentyFiveRounds, TwoExportsAtOnce, ::testing::Range(0, 8));

// Another user's pair that the user may write but not give a new file's owner to is
// written where it stands. A failure at any step of that leaves the old pair byte
// for byte and says no file changed, or says what is left; never both less.
TEST_F(ExportRaceTest, AFailureWhileAPairIsWrittenWhereItStandsLeavesWhatItSays) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
    for (int i = 0; i < 30; ++i) Add("Entry " + std::to_string(i), "old text " + std::to_string(i));
    const std::string folder = Path("open");
    fs::create_directory(folder);
    ASSERT_EQ(0, ::chmod(folder.c_str(), 0777));
    ASSERT_EQ(0, ::chmod(dir_.c_str(), 0755));
    const std::string table = folder + "/E.DBF", memo = folder + "/E.DBT";
    ex.FileName = table;
    ex.ExportCodes(kxtDBase);
    const Bytes oldTable = ReadBytes(table), oldMemo = ReadBytes(memo);
    Fill("New", 30);
    struct Case {
        std::vector<std::string> failing;  // calls that fail
        int failingWrite;                  // the OverwriteFile write that fails, from 1; 0 none
    };
    std::vector<Case> cases = {{{"zero version byte"}, 0},
                               {{"flush version byte"}, 0},
                               {{"flush version byte", "put version byte"}, 0},
                               {{"keep old memo"}, 0},
                               {{"keep old memo", "put version byte"}, 0}};
    // The memo file's writes (seal, body, seal) and the table's, and those putting them back.
    for (int write = 1; write <= 9; ++write) cases.push_back({{}, write});
    cases.push_back({{"put version byte"}, 5});
    for (const Case& c : cases) {
        std::string trace = std::to_string(c.failingWrite);
        for (const std::string& f : c.failing) trace += " " + f;
        SCOPED_TRACE(trace);
        WriteBytes(table, oldTable);
        WriteBytes(memo, oldMemo);
        for (const std::string& f : {table, memo}) {
            ASSERT_EQ(0, ::chown(f.c_str(), 4321, 4321));
            ASSERT_EQ(0, ::chmod(f.c_str(), 0666));
        }
        const int rc = kr::test::RunAsUser({kr::test::kNobody, kr::test::kNobody, {}}, [&] {
            int writes = 0;
            SetOverwriteWriteLimitForTests(
                [&](std::int64_t, std::size_t count) { return ++writes == c.failingWrite ? 0 : count; });
            tExportFiles::SetFailureForTests([&](const char* call) {
                return std::find(c.failing.begin(), c.failing.end(), call) != c.failing.end();
            });
            const std::string error = ExportError(ex, kxtDBase);
            if (error == "no error") return 0;
            return Contains(error, "No file has been changed.") ? 1 : Contains(error, "taken out of use") ? 2 : 3;
        });
        const bool old = ReadBytes(table) == oldTable && ReadBytes(memo) == oldMemo;
        ASSERT_LT(rc, 3);
        if (rc == 1) {
            EXPECT_TRUE(old) << "said no file changed, but one did";
        } else if (rc == 2) {
            EXPECT_FALSE(old);
            EXPECT_EQ(ReadBytes(table)[0], 0) << "said taken out of use";
            EXPECT_TRUE(Contains(ImportError(ex, kxtDBase), "taken out of use by an export that could not finish"));
        }
        // A single failure that can be undone is undone.
        if (c.failing.size() == 1 && c.failing[0] != "put version byte") {
            EXPECT_EQ(rc, 1);
        }
        for (const std::string& f : {table, memo}) EXPECT_EQ(OwnerOf(f), 4321u) << f;
        EXPECT_TRUE(WorkFoldersIn(folder).empty());
    }
}

// A link at the memo file's name is followed whatever the name of the file it leads
// to, relative, absolute, in the same folder or to no file yet: the memo file is
// placed there, and the pair imports back exactly. A refused export leaves no work
// folder.
TEST_F(ExportRaceTest, AMemoFileLinkOfAnyNameIsFollowed) {
    for (int i = 0; i < 5; ++i) Add("Entry " + std::to_string(i), "text " + std::to_string(i));
    const std::vector<Entry> entries = Entries();
    const struct {
        const char* link;    // what J/t.dbt leads to
        const char* target;  // the memo file that then holds the texts
        bool exists;
    } cases[] = {
        {"../K2/m.dbt", "K2/m.dbt", true},
        {"ABS/K2/m.dbt", "K2/m.dbt", true},
        {"m.dbt", "J/m.dbt", true},
        {"../K2/none.dbt", "K2/none.dbt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        fs::remove_all(Path("J"));
        fs::remove_all(Path("K2"));
        fs::create_directory(Path("J"));
        fs::create_directory(Path("K2"));
        if (c.exists) WriteBytes(Path(c.target), Ascii("old memo"));
        const std::string link = std::string(c.link).rfind("ABS/", 0) == 0 ? Path(c.link + 4) : c.link;
        fs::create_symlink(link, Path("J/t.dbt"));
        ex.FileName = Path("J/t.dbf");
        EXPECT_EQ(ExportError(ex, kxtDBase), "no error");
        EXPECT_TRUE(fs::is_symlink(Path("J/t.dbt")));
        EXPECT_GT(FileSizeByName(Path(c.target)), 512);
        db.ClearCodes();
        EXPECT_EQ(ImportError(ex, kxtDBase), "no error");
        EXPECT_EQ(Entries(), entries);
        EXPECT_TRUE(WorkFoldersIn(Path("J")).empty());
        // Refused at placing: the table was replaced while the export was written.
        tExportFiles::SetStepHookForTests([&](const char* step) {
            if (std::string(step) != "placing") return;
            WriteBytes(Path("J/other"), Ascii("another program's"));
            fs::rename(Path("J/other"), Path("J/t.dbf"));
        });
        const std::string error = ExportError(ex, kxtDBase);
        tExportFiles::SetStepHookForTests({});
        EXPECT_TRUE(Contains(error, "No file has been changed.")) << error;
        EXPECT_EQ(ReadText(Path("J/t.dbf")), "another program's");
        EXPECT_TRUE(WorkFoldersIn(Path("J")).empty());
        EXPECT_TRUE(WorkFoldersIn(Path("K2")).empty());
    }
}
