// The real program as a process: started with a database file and its password,
// closed as a session end closes it, then the file checked with the codes database.
#include "codes/uKRLDatabase.h"
#include "platform/core/FileUtils.h"
#include "platform/core/IniFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace kr;
namespace fs = std::filesystem;

namespace {

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace

TEST(KeyrollProcess, RunsWithAFileAndWritesItOnceOnClose) {
    const fs::path dir = fs::temp_directory_path() / ("krproc_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The program keeps its settings beside itself: a copy of its own, with backups on.
    const fs::path exe = dir / "keyroll";
    fs::copy_file(KEYROLL_EXE, exe);
    TBaseIniFile((dir / "Keyroll.INI").string()).WriteBool("Data", "Backup", true);
    const std::string file = (dir / "codes.KYRDB").string();
    {
        tcKRLDatabase db;
        ASSERT_TRUE(db.CreateDatabase(file, "pw"));
        db.CodeID = 0;
        db.CodeName = "alpha";
        db.CodeText.SetText("one\r\ntwo");
        db.WriteCode(-1);
        ASSERT_TRUE(db.CloseDatabase());
    }

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);  // the user's own settings stay untouched
        const std::string password = "-Ppw";
        ::execl(exe.c_str(), exe.c_str(), file.c_str(), password.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Open: the file carries the read-only attribute while the program holds it.
    const bool opened = WaitFor([&] { return GetFileAttr(file) == faReadOnly; }, std::chrono::seconds(25));
    ::kill(pid, SIGTERM);
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(25));
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(opened);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(GetFileAttr(file), faNormal);
    int backups = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".BAK") ++backups;
    EXPECT_EQ(backups, 1);  // written once, at the end
    tcKRLDatabase db;
    ASSERT_TRUE(db.OpenDatabase(file, "pw"));
    ASSERT_EQ(db.GetCodeCount(), 1);
    db.ReadCode(0);
    EXPECT_EQ(db.CodeName, "alpha");
    EXPECT_EQ(db.CodeText.GetText(), "one\r\ntwo\r\n");
    db.DiscardDatabase();
    fs::remove_all(dir);
}
