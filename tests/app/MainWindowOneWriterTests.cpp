// The window and the one writer of a database: another window's file, a file that
// another program changed while it was open, a backup copy that was not made.
#include "MainWindowFixture.h"

#include "platform/core/FileUtils.h"
#include "platform/gui/TerminationSignal.h"

#include <QTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kr;
using namespace kr::test;
using Strings = std::vector<std::string>;

namespace {

// Another Keyroll process that has the file open until it is destroyed.
class OtherWindow {
public:
    explicit OtherWindow(const std::string& file, const std::string& password) {
        int opened[2], done[2];
        if (::pipe(opened) != 0 || ::pipe(done) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(opened[0]);
            ::close(done[1]);
            tcKRLDatabase db;
            const char ok = db.OpenDatabase(file, password) ? 'o' : 'x';
            char c = 0;
            if (::write(opened[1], &ok, 1) != 1 || ::read(done[0], &c, 1) < 0) ::_exit(2);
            db.DiscardDatabase();
            ::_exit(0);
        }
        ::close(opened[1]);
        ::close(done[0]);
        done_ = done[1];
        char c = 0;
        open_ = ::read(opened[0], &c, 1) == 1 && c == 'o';
        ::close(opened[0]);
    }
    ~OtherWindow() {
        ::close(done_);
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
    }
    bool Open() const { return open_; }

private:
    pid_t pid_ = -1;
    int done_ = -1;
    bool open_ = false;
};

// A newer copy of the database with these entries, put in place by another program.
void PutNewerCopyInPlace(const std::string& dir, const std::string& file, const std::string& password,
                         const std::vector<TestEntry>& entries) {
    const std::string newer = dir + ".newer.KYRDB";
    MakeDatabase(newer, password, entries);
    ASSERT_EQ(0, ::rename(newer.c_str(), file.c_str()));
}

Strings FilesNamedLike(const std::string& dir, const std::string& prefix) {
    Strings names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(dir + name);
    }
    return names;
}

std::string ReadFileText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Click(TControl* c) { QTest::mouseClick(c->Widget(), Qt::LeftButton); }

} // namespace

TEST_F(MainWindowTest, ADatabaseOpenInAnotherWindowIsNotOpenedAndTheWindowSaysWhy) {
    MakeDatabase(fileA, "pa", {{"a1", "line"}});
    MakeDatabase(fileB, "pb", {{"b1", ""}});
    const std::string bytes = ReadFileText(fileA);
    {
        OtherWindow other(fileA, "pa");
        ASSERT_TRUE(other.Open());
        const std::string told = "The database is open in another Keyroll window:\n" + fileA +
                                 "\n\nIt is not opened here. Close it there first.";
        Start({fileA, "-Ppa"}, {ClickBox("OK", &messages)});
        EXPECT_EQ(messages, Strings{told});
        EXPECT_EQ(Caption(), kBareCaption);
        messages.clear();

        // File > Open... of it from another database: told, and nothing is open.
        Run([&] { form->mnuFiOpen->Action()->trigger(); }, {ChooseToOpen(fileB), TypePassword("pb")});
        Run([&] { form->mnuFiOpen->Action()->trigger(); },
            {ChooseToOpen(fileA), TypePassword("pa"), ClickBox("OK", &messages)});
        EXPECT_EQ(messages, Strings{told});
        EXPECT_EQ(Caption(), kBareCaption);
        EXPECT_FALSE(form->lbCodes->Enabled());
    }
    EXPECT_EQ(bytes, ReadFileText(fileA));
    // With the other window closed, it opens.
    Run([&] { form->mnuFiOpen->Action()->trigger(); }, {ChooseToOpen(fileA), TypePassword("pa")});
    EXPECT_EQ(Caption(), CaptionFor(fileA));
}

TEST_F(MainWindowTest, AFileChangedByAnotherProgramIsReplacedOnlyOnTheUsersYes) {
    MakeDatabase(fileA, "pa", {{"a1", "line"}});
    MakeDatabase(fileB, "pb", {{"b1", ""}});
    Start({fileA, "-Ppa"});
    Click(form->btnCDNew);
    PutNewerCopyInPlace(dir, fileA, "pa", {{"newer", ""}});

    // No (also the answer of the Enter key, and of a box closed unanswered): the
    // file stays the other program's, and the window's entries go to a new file.
    Run([&] { form->mnuFiOpen->Action()->trigger(); },
        {ChooseToOpen(fileB), ClickBox("No", &messages), ClickBox("OK", &messages), TypePassword("pb")});
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], fileA +
                               "\n\nwas changed by another program since it was opened. Replace it with the entries "
                               "of this window?\n\nNo keeps it, and saves the entries of this window in a new file "
                               "beside it.");
    const Strings copies = FilesNamedLike(dir, "a_");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(messages[1], "The entries of this window are saved in a new file:\n" + copies[0] + "\n\n" + fileA +
                               "\nstays as the other program left it.");
    EXPECT_EQ(StoredEntries(fileA, "pa"), Strings{"newer="});
    EXPECT_EQ(StoredEntries(copies[0], "pa"), (Strings{"<New Item 2>=", "a1=line"}));
    EXPECT_EQ(Caption(), CaptionFor(fileB));
    messages.clear();

    // Yes, at program end: the window's entries replace the other program's file.
    Click(form->btnCDNew);
    PutNewerCopyInPlace(dir, fileB, "pb", {{"newer", ""}});
    Stop({ClickBox("Yes", &messages)});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(fileB + "\n\nwas changed by another program", 0), 0u) << messages[0];
    EXPECT_EQ(StoredEntries(fileB, "pb"), (Strings{"<New Item 2>=", "b1="}));
}

TEST_F(MainWindowTest, AFileChangedOnDiskWhileTheWindowChangedNothingIsLeftAsItIs) {
    MakeDatabase(fileA, "pa", {{"a1", "line"}});
    Start({fileA, "-Ppa"});
    PutNewerCopyInPlace(dir, fileA, "pa", {{"newer", ""}});
    Stop();  // no question: nothing of the window's is lost
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(StoredEntries(fileA, "pa"), Strings{"newer="});
}

TEST_F(MainWindowTest, ASignalThatEndsTheProgramAtTheQuestionKeepsTheFileAndTheEntries) {
    MakeDatabase(fileA, "pa", {{"a1", "line"}});
    Start({fileA, "-Ppa"});
    Click(form->btnCDNew);
    PutNewerCopyInPlace(dir, fileA, "pa", {{"newer", ""}});
    // The program is ending, and another signal comes while the question waits: no
    // answer is a No.
    const TAnswer endAgain{MessageBoxWindow(), [](QWidget*) {
                               CloseMainFormOnTermination();
                               ::kill(::getpid(), SIGTERM);
                           }};
    Stop({endAgain});
    EXPECT_EQ(StoredEntries(fileA, "pa"), Strings{"newer="});
    const Strings copies = FilesNamedLike(dir, "a_");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(StoredEntries(copies[0], "pa"), (Strings{"<New Item 2>=", "a1=line"}));
}

TEST_F(MainWindowTest, ABackupCopyThatDoesNotFitIsTold) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    const std::string small = dir + "small/";
    std::filesystem::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=512k") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount {
        std::string dir;
        ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
    } unmount{small};
    const std::string file = small + "k.KYRDB";
    MakeDatabase(file, "pk", {});
    Start({file, "-Ppk"});
    ASSERT_EQ(Caption(), CaptionFor(file));
    if (!form->miOptBackup->Checked()) form->miOptBackup->Action()->trigger();
    // The file grows to some 90 KB: room for it beside the old one, none for its copy.
    for (int i = 0; i < 600; ++i) {
        CodesDB->CodeID = 0;
        CodesDB->CodeName = "entry " + std::to_string(i);
        CodesDB->CodeText.SetText("text");
        CodesDB->WriteCode(-1);
    }
    struct statvfs vfs {};
    ASSERT_EQ(0, ::statvfs(small.c_str(), &vfs));
    const off_t free = static_cast<off_t>(vfs.f_bavail * vfs.f_frsize);
    const int fd = ::open((small + "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ::posix_fallocate(fd, 0, free - 120 * 1024));
    ::close(fd);
    Stop({ClickBox("OK", &messages)});
    EXPECT_EQ(messages, Strings{"The database is saved:\n" + file +
                                "\n\nbut its backup copy could not be made: No space left on device"});
    EXPECT_EQ(StoredEntries(file, "pk").size(), 600u);
}
