// The real program on an X server of the test's own, driven with xdotool as a
// user drives it: what ends it there (the X server gone, its window killed as
// xkill does, a session's SIGTERM while a dialog asks) keeps every change the
// window holds and changes no file the user did not confirm; and what a dead-key
// layout types there is judged as a typed key is.
#include "codes/uKRLDatabase.h"
#include "platform/core/IniFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef KR_HAVE_XCB
#include <xcb/xcb.h>
#endif

using namespace kr;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

constexpr auto kLimit = std::chrono::seconds(20);

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = kLimit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool OnPath(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A process of the test's own; killed and reaped when the test leaves it behind.
struct Child {
    pid_t pid = -1;
    int status = 0;
    bool ended = false;

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid > 0 && !ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    bool WaitEnded(std::chrono::seconds limit = kLimit) {
        if (!ended) ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
        return ended;
    }
};

// Xvfb on a display it picks itself, so that test runs side by side never race for one.
struct XServer : Child {
    std::string display;

    bool Start() {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            // -noreset: a client that sets the keyboard before the program connects
            // is the last to leave for a moment, and a reset would undo its layout.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                     "1024x768x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return false;
        display = ":" + number;
        return true;
    }
};

// One xdotool command on the test's X server; its output, without the last line break.
std::string Xdotool(const std::string& display, const std::string& args) {
    const std::string command = "DISPLAY=" + display + " timeout 10 xdotool " + args + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe)) out += buf;
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

#ifdef KR_HAVE_XCB
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}
#endif

// What a window manager sends on Alt+F4: the window is asked to close (WM_DELETE_WINDOW).
bool AskToClose(const std::string& display, const std::string& window) {
#ifdef KR_HAVE_XCB
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(std::strtoul(window.c_str(), nullptr, 10));
    event.type = Atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t cookie = xcb_send_event_checked(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                                                            reinterpret_cast<const char*>(&event));
    // Answered, the request has been carried out: a connection closed at once may
    // lose it.
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    const bool sent = !error;
    std::free(error);
    xcb_disconnect(c);
    return sent;
#else
    (void)display;
    (void)window;
    return false;
#endif
}

std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Entry {
    std::string name, text;
};

void MakeDatabase(const std::string& file, const std::string& password, const std::vector<Entry>& entries) {
    tcKRLDatabase db;
    ASSERT_TRUE(db.CreateDatabase(file, password));
    for (const Entry& e : entries) {
        db.CodeID = 0;
        db.CodeName = e.name;
        db.CodeText.SetText(e.text);
        db.WriteCode(-1);
    }
    ASSERT_TRUE(db.CloseDatabase());
}

// "name=line|line" for each entry, as the file holds them.
Strings StoredEntries(const std::string& file, const std::string& password) {
    Strings out;
    tcKRLDatabase db;
    if (!db.OpenDatabase(file, password)) return {"cannot open"};
    for (int row = 0; row < db.GetCodeCount(); ++row) {
        if (!db.ReadCode(row)) continue;
        std::string entry = db.CodeName + "=";
        for (int i = 0; i < db.CodeText.Count(); ++i) entry += (i ? "|" : "") + db.CodeText.Get(i);
        out.push_back(entry);
    }
    db.DiscardDatabase();
    return out;
}

// The program on an X server of its own, with the settings beside its copy.
struct Session {
    fs::path exe, config;
    XServer x;
    Child program;
    std::string window;
    int menuHeight = 20;  // the menu bar in the desktop's sans-serif
    std::string layout;   // setxkbmap's arguments for the X server's keyboard, if any
    std::string locale;   // the program's LC_ALL, if any
    const XServer* shared = nullptr;  // another session's X server, in place of one of its own

    const std::string& Display() const { return shared ? shared->display : x.display; }

    // Without a password the program asks for it before its window shows.
    void Start(const std::string& file, const std::string& password) {
        for (int attempt = 1;; ++attempt) {
            ASSERT_TRUE(shared || x.Start()) << "Xvfb did not start";
            if (!layout.empty()) {
                ASSERT_EQ(std::system(("setxkbmap -display " + Display() + " " + layout).c_str()), 0) << layout;
            }
            program.pid = ::fork();
            ASSERT_GE(program.pid, 0);
            if (program.pid == 0) {
                ::setenv("DISPLAY", Display().c_str(), 1);
                ::setenv("QT_QPA_PLATFORM", "xcb", 1);
                ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
                if (!locale.empty()) ::setenv("LC_ALL", locale.c_str(), 1);
                // What the X platform's D-Bus library keeps at exit is not the program's.
                ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
                const std::string pw = "-P" + password;
                ::execl(exe.c_str(), exe.c_str(), file.c_str(), password.empty() ? nullptr : pw.c_str(),
                        static_cast<char*>(nullptr));
                ::_exit(127);
            }
            if (password.empty()) return;
            ASSERT_TRUE(WaitFor([&] {
                return !(window = Do("search --all --onlyvisible --pid " + std::to_string(program.pid) + " --name '^Keyroll V'"))
                            .empty() ||
                       program.WaitEnded({});
            })) << "the main window did not show";
            if (!window.empty()) return;
            // The program could not reach the display: an X server of another test that
            // was ending with the same number can take the new one's socket with it.
            ASSERT_LT(attempt, 3) << "the program ended without showing its window";
            ASSERT_FALSE(shared) << "the program ended without showing its window";
            Restart(x);
            Restart(program);
        }
    }
    static void Restart(Child& child) {
        if (!child.ended) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &child.status, 0);
        }
        child.pid = -1;
        child.ended = false;
    }

    std::string Do(const std::string& args) { return Xdotool(Display(), args); }
    // Clicks at a place of the main window's client area (below its menu bar).
    void ClickAt(int left, int top) {
        Do("mousemove --window " + window + " " + std::to_string(left) + " " + std::to_string(top + menuHeight) +
           " click 1");
    }
    // Waits for the program's window of that name to show and take the keyboard.
    bool WaitForWindow(const std::string& name) {
        std::string id;
        return WaitFor([&] {
            id = Do("search --all --onlyvisible --pid " + std::to_string(program.pid) + " --name '" + name + "'");
            return !id.empty() && id.find('\n') == std::string::npos && Do("getwindowfocus") == id;
        });
    }
    // The program's windows that show now: the main window, its dialogs and menus.
    int ShownWindows() {
        const std::string list = Do("search --onlyvisible --pid " + std::to_string(program.pid) + " ''");
        return list.empty() ? 0 : static_cast<int>(std::count(list.begin(), list.end(), '\n')) + 1;
    }
    // Every key sent so far has reached the program: the context menu that the key
    // Menu opens comes after them; Escape closes it again.
    void WaitUntilTyped() {
        const int before = ShownWindows();
        Do("key Menu");
        ASSERT_TRUE(WaitFor([&] { return ShownWindows() > before; })) << "the keys did not arrive";
        Do("key Escape");
        ASSERT_TRUE(WaitFor([&] { return ShownWindows() == before; })) << "the menu did not close";
    }
    // Selects entry "a", renames it "alpha" (leaving the name edit stores it) and
    // types into its text, where it waits unstored.
    void RenameAndType() {
        ClickAt(60, 20);  // the first item of the list
        ClickAt(500, 42);  // the name edit
        Do("key End");
        Do("type lpha");
        ClickAt(300, 150);  // the memo
        Do("key ctrl+End");
        Do("type ' more'");
        WaitUntilTyped();
    }
};

class KeyrollOnXServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup.sh)";
        dir = fs::temp_directory_path() / ("krx_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The program keeps its settings beside itself: a copy of its own, with backups on.
        fs::copy_file(KEYROLL_EXE, dir / "keyroll");
        TBaseIniFile((dir / "Keyroll.INI").string()).WriteBool("Data", "Backup", true);
    }
    void TearDown() override { fs::remove_all(dir); }

    void Begin(Session& s, const std::string& file, const std::string& password) {
        s.exe = dir / "keyroll";
        s.config = dir;
        s.Start(file, password);
    }

    fs::path dir;
};

TEST_F(KeyrollOnXServer, WhatTheWindowHoldsIsSavedWhenTheXConnectionIsLost) {
    const struct {
        const char* name;
        std::function<void(Session&)> lose;
    } endings[] = {
        {"the X server ends", [](Session& s) { ::kill(s.x.pid, SIGTERM); }},
        {"the window is killed as xkill does", [](Session& s) { s.Do("windowkill " + s.window); }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        const std::string file = (dir / "codes.KYRDB").string();
        fs::remove(file);
        MakeDatabase(file, "pw", {{"a", "1"}});
        Session s;
        Begin(s, file, "pw");
        s.RenameAndType();
        ending.lose(s);
        ASSERT_TRUE(s.program.WaitEnded()) << "the program did not end";
        EXPECT_EQ(StoredEntries(file, "pw"), Strings{"alpha=1 more"});
    }
}

// A session's SIGTERM while the password of a file is typed and OK not pressed:
// the file is not opened, so nothing of it is written.
TEST_F(KeyrollOnXServer, SigtermWhileAPasswordIsTypedOpensAndChangesNothingElse) {
    const struct {
        const char* name;
        bool atStart;  // the password asked before the window shows, not by File > Open...
    } cases[] = {{"File > Open...", false}, {"at start", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir / "codes.KYRDB").string(), other = (dir / "other.KYRDB").string();
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".BAK" || e.path().extension() == ".KYRDB") fs::remove(e.path());
        MakeDatabase(file, "pa", {{"a", "1"}});
        MakeDatabase(other, "pb", {{"b", "2"}});
        const std::string otherBytes = ReadBytes(other);
        struct stat before {};
        ASSERT_EQ(::stat(other.c_str(), &before), 0);

        Session s;
        Begin(s, c.atStart ? other : file, c.atStart ? "" : "pa");
        if (!c.atStart) {
            s.RenameAndType();
            // File > Open..., the other file's name, then its password.
            s.Do("key alt+f");
            s.Do("key o");
            ASSERT_TRUE(s.WaitForWindow("^Datenbank")) << "the file dialog did not show";
            s.Do("type '" + other + "'");
            s.Do("key Return");
        }
        ASSERT_TRUE(s.WaitForWindow("Database password$")) << "the password dialog did not show";
        s.Do("type pb");
        s.WaitUntilTyped();
        ::kill(s.program.pid, SIGTERM);
        ASSERT_TRUE(s.program.WaitEnded()) << "the program did not end";
        EXPECT_TRUE(WIFEXITED(s.program.status) && WEXITSTATUS(s.program.status) == 0);

        // The other file is exactly as it was, and has no backup copy.
        struct stat after {};
        ASSERT_EQ(::stat(other.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_TRUE(ReadBytes(other) == otherBytes);
        int ownBackups = 0, otherBackups = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() != ".BAK") continue;
            if (name.rfind("codes.KYRDB_", 0) == 0) ++ownBackups;
            if (name.rfind("other.KYRDB_", 0) == 0) ++otherBackups;
        }
        EXPECT_EQ(otherBackups, 0);
        // The database that was open is saved as a close saves it.
        if (!c.atStart) {
            EXPECT_EQ(StoredEntries(file, "pa"), Strings{"alpha=1 more"});
            EXPECT_EQ(ownBackups, 1);
        }
        // Ended before its window showed, the program leaves its settings as they were.
        EXPECT_TRUE(TBaseIniFile((dir / "Keyroll.INI").string()).ReadBool("Data", "Backup", false));
    }
}

// Dead keys go through the platform's input method (Compose), not as key
// presses: a letter they make that code page 850 lacks is refused as a typed one
// is, and one it has is taken.
TEST_F(KeyrollOnXServer, ADeadKeyBringsOnlyWhatCodePage850Has) {
    if (!OnPath("setxkbmap")) GTEST_SKIP() << "needs setxkbmap (scripts/setup.sh)";
    const std::string file = (dir / "codes.KYRDB").string();
    MakeDatabase(file, "pw", {{"a", "x"}});
    Session s;
    s.layout = "us -variant intl";  // the apostrophe key is a dead acute
    s.locale = "C.UTF-8";           // whose Compose table makes "ź" of dead acute and z
    Begin(s, file, "pw");
    s.ClickAt(60, 20);   // the entry
    s.ClickAt(500, 42);  // the name edit
    s.Do("key End dead_acute z dead_acute e");
    s.ClickAt(300, 150);  // the memo
    // Each composed letter is waited for before the next key: on a busy machine the
    // input method may hand one over after a key pressed later.
    for (const char* keys : {"ctrl+End a dead_acute z", "b dead_acute e", "c"}) {
        s.Do(std::string("key ") + keys);
        s.WaitUntilTyped();
    }
    s.Do("key alt+F4");
    ASSERT_TRUE(s.program.WaitEnded()) << "the program did not end";
    EXPECT_EQ(StoredEntries(file, "pw"), Strings{"a\x82=xab\x82" "c"});  // é in code page 850
}

// A text dragged from one program's window onto another's whose text has no room
// for it: refused there, and the window it came from keeps it, in its file too.
TEST_F(KeyrollOnXServer, ATextDraggedOntoAFullTextStaysWhereItCameFrom) {
    const std::string fileA = (dir / "A.KYRDB").string(), fileB = (dir / "B.KYRDB").string();
    const std::string key = "SECRET-KEY-123 SECRET-KEY-123 SECRET-KEY-123";  // 44 characters, four lines
    MakeDatabase(fileA, "pa", {{"Alpha", key + "\r\n" + key + "\r\n" + key + "\r\n" + key}});
    const std::string fifty(50, 'x');
    // 255 characters as the text shows them: six lines and five line breaks.
    const std::string full = fifty + "\r\n" + fifty + "\r\n" + fifty + "\r\n" + fifty + "\r\n" + std::string(49, 'x') + "\r\ny";
    MakeDatabase(fileB, "pb", {{"Beta", full}});
    const Strings storedA = StoredEntries(fileA, "pa"), storedB = StoredEntries(fileB, "pb");

    Session a, b;
    Begin(a, fileA, "pa");
    if (HasFatalFailure()) return;
    b.shared = &a.x;
    Begin(b, fileB, "pb");
    if (HasFatalFailure()) return;
    // Side by side: A at the top left, B below and to the right of it.
    a.Do("windowmove --sync " + a.window + " 0 0");
    b.Do("windowmove --sync " + b.window + " 389 383");
    b.ClickAt(60, 20);  // B's entry
    a.ClickAt(60, 20);  // A's entry
    a.ClickAt(300, 150);  // A's text, all of it selected
    a.Do("key ctrl+a");
    a.WaitUntilTyped();
    // Pressed on the selection, carried onto B's text and let go there.
    a.Do("mousemove --window " + a.window + " 300 100 mousedown 1 sleep 0.2 mousemove --window " + a.window +
         " 320 120 sleep 0.2 mousemove --window " + b.window + " 290 170 sleep 0.2 mousemove --window " + b.window +
         " 300 170 sleep 0.2 mouseup 1");
    ASSERT_TRUE(b.WaitForWindow("^Keyroll$")) << "B did not say why it refuses the text";
    b.Do("key Return");
    ASSERT_TRUE(WaitFor([&] {
        return b.Do("search --all --onlyvisible --pid " + std::to_string(b.program.pid) + " --name '^Keyroll$'").empty();
    })) << "the message did not close";
    // Ended as File > Exit ends them: each writes its file.
    for (Session* s : {&a, &b}) {
        ::kill(s->program.pid, SIGTERM);
        ASSERT_TRUE(s->program.WaitEnded()) << "the program did not end";
    }
    EXPECT_EQ(StoredEntries(fileA, "pa"), storedA);
    EXPECT_EQ(StoredEntries(fileB, "pb"), storedB);
}

// Text dragged from the memo onto the name edit: more than a name keeps is
// refused and stays in the memo; a line break comes in as the space the name shows.
TEST_F(KeyrollOnXServer, TextDraggedFromTheMemoOntoTheName) {
    const std::string file = (dir / "codes.KYRDB").string();
    const std::string fifty(50, 'x');
    const std::string line = "cdcdcdcdcdcdcdc";  // 15 characters
    MakeDatabase(file, "pw", {{"a", fifty + "\r\n" + fifty}, {"b", line + "\r\n" + line}});
    Session s;
    Begin(s, file, "pw");
    if (HasFatalFailure()) return;
    const auto dragTextOntoName = [&](int item) {
        s.ClickAt(60, 20 + 16 * item);  // the entry
        s.ClickAt(300, 150);           // its text, all of it selected
        s.Do("key ctrl+a");
        s.WaitUntilTyped();
        // Pressed on the selection, carried onto the name edit and let go there.
        const auto at = [&](int left, int top) {
            return " mousemove --window " + s.window + " " + std::to_string(left) + " " +
                   std::to_string(top + s.menuHeight) + " ";
        };
        s.Do(at(250, 75) + "mousedown 1 sleep 0.2" + at(270, 60) + "sleep 0.2" + at(495, 42) + "sleep 0.2" +
             at(500, 42) + "sleep 0.2 mouseup 1");
    };
    dragTextOntoName(0);
    ASSERT_TRUE(s.WaitForWindow("^Keyroll$")) << "the name edit did not say why it refuses the text";
    s.Do("key Return");
    ASSERT_TRUE(WaitFor([&] {
        return s.Do("search --all --onlyvisible --pid " + std::to_string(s.program.pid) + " --name '^Keyroll$'").empty();
    })) << "the message did not close";
    dragTextOntoName(1);
    s.WaitUntilTyped();
    ::kill(s.program.pid, SIGTERM);
    ASSERT_TRUE(s.program.WaitEnded()) << "the program did not end";
    // The text moved into the name, its line break a space.
    EXPECT_EQ(StoredEntries(file, "pw"), (Strings{"a=" + fifty + "|" + fifty, "b" + line + " " + line + "="}));
}

// The close asks whether to replace a file that another program rewrote; the
// display goes before anyone answers. No answer is a No: the window's entries go
// to a new file beside the database, and the other program's file stays as it is.
class ADisplayLostAtTheChangedOnDiskQuestion : public KeyrollOnXServer {
protected:
    // `name`: the database's name in the test's folder; `closingsTried`: how many of
    // the ways to close are tried, in order.
    void EndsWithTheEntriesBeside(const std::function<void(Session&, const std::string& box)>& lose,
                                  const std::string& name = "K.KYRDB", std::size_t closingsTried = 3) {
        const struct {
            const char* name;
            std::function<void(Session&)> close;
        } closings[] = {
            {"Alt+F4", [](Session& s) { ASSERT_TRUE(AskToClose(s.x.display, s.window)) << "no close request sent"; }},
            {"SIGTERM", [](Session& s) { ::kill(s.program.pid, SIGTERM); }},
            {"SIGHUP", [](Session& s) { ::kill(s.program.pid, SIGHUP); }},
        };
        for (std::size_t i = 0; i < closingsTried && i < std::size(closings); ++i) {
            const auto& closing = closings[i];
            SCOPED_TRACE(closing.name);
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path().extension() == ".BAK" || e.path().extension() == ".KYRDB") fs::remove(e.path());
            const std::string file = (dir / name).string();
            MakeDatabase(file, "pw", {{"a", "1"}});
            Session s;
            Begin(s, file, "pw");
            if (HasFatalFailure()) return;
            s.RenameAndType();
            if (HasFatalFailure()) return;
            // A sync tool brings a newer copy of the file.
            const std::string newer = (dir / ".newer").string();
            MakeDatabase(newer, "pw", {{"newer", "2"}});
            ASSERT_EQ(0, ::rename(newer.c_str(), file.c_str()));
            const std::string newerBytes = ReadBytes(file);
            closing.close(s);
            ASSERT_TRUE(s.WaitForWindow("^Keyroll$")) << "the question did not show";
            lose(s, s.Do("getwindowfocus"));
            ASSERT_TRUE(s.program.WaitEnded()) << "the program did not end";

            EXPECT_TRUE(ReadBytes(file) == newerBytes) << "the other program's file was changed";
            const Strings beside = Beside(file);
            ASSERT_EQ(beside.size(), 1u) << "no file beside the database";
            EXPECT_EQ(StoredEntries(beside[0], "pw"), Strings{"alpha=1 more"});
        }
    }
    // The databases in the test's folder other than `file`.
    Strings Beside(const std::string& file) const {
        Strings beside;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".KYRDB" && e.path().string() != file) beside.push_back(e.path().string());
        return beside;
    }
};

TEST_F(ADisplayLostAtTheChangedOnDiskQuestion, WhenTheXServerEndsSavesTheEntriesBeside) {
    EndsWithTheEntriesBeside([](Session& s, const std::string&) { ::kill(s.x.pid, SIGTERM); });
}

TEST_F(ADisplayLostAtTheChangedOnDiskQuestion, WhenTheQuestionsWindowIsKilledSavesTheEntriesBeside) {
    EndsWithTheEntriesBeside([](Session& s, const std::string& box) { s.Do("windowkill " + box); });
}

} // namespace

namespace {

TEST_F(ADisplayLostAtTheChangedOnDiskQuestion, OfADatabaseWithTheLongestNamesSavesTheEntriesBeside) {
    // ".KYRDB" after 240 letters, and after 249: a time stamp makes the name beside
    // longer than a name may be. Closed by Alt+F4, then by SIGTERM.
    for (const std::size_t letters : {240u, 249u}) {
        SCOPED_TRACE(letters);
        EndsWithTheEntriesBeside([](Session& s, const std::string&) { ::kill(s.x.pid, SIGTERM); },
                                 std::string(letters, 'k') + ".KYRDB", letters == 240 ? 2 : 1);
    }
}

// Two windows hold one name: another program replaced the file between their opens,
// then deleted it. A session's SIGTERM ends both at once: the first save takes the
// free name, the second asks, and its display goes unanswered: both windows'
// entries are in files.
TEST_F(ADisplayLostAtTheChangedOnDiskQuestion, TwoWindowsOnADeletedFileBothKeepTheirEntries) {
    const std::string file = (dir / "K.KYRDB").string();
    MakeDatabase(file, "pw", {{"a", "1"}});
    Session a, b;
    Begin(a, file, "pw");
    if (HasFatalFailure()) return;
    a.RenameAndType();
    const std::string newer = (dir / ".newer").string();
    MakeDatabase(newer, "pw", {{"b", "2"}});
    ASSERT_EQ(0, ::rename(newer.c_str(), file.c_str()));
    Begin(b, file, "pw");
    if (HasFatalFailure()) return;
    b.RenameAndType();
    ASSERT_EQ(0, ::unlink(file.c_str()));
    ::kill(a.program.pid, SIGTERM);
    ::kill(b.program.pid, SIGTERM);
    // The one that asks loses its display before anyone answers.
    Session* asking = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (Session* s : {&a, &b})
            if (!s->program.WaitEnded({}) && !s->Do("search --onlyvisible --name '^Keyroll$'").empty()) asking = s;
        return asking != nullptr;
    })) << "neither window asked";
    ::kill(asking->x.pid, SIGTERM);
    ASSERT_TRUE(a.program.WaitEnded()) << "the first program did not end";
    ASSERT_TRUE(b.program.WaitEnded()) << "the second program did not end";
    const Strings fromA{"alpha=1 more"}, fromB{"blpha=2 more"};
    const Strings beside = Beside(file);
    ASSERT_EQ(beside.size(), 1u) << "no file beside the database";
    EXPECT_EQ(StoredEntries(file, "pw"), asking == &a ? fromB : fromA);
    EXPECT_EQ(StoredEntries(beside[0], "pw"), asking == &a ? fromA : fromB);
}

} // namespace
