#include "MainWindowFixture.h"

#include "platform/core/FileUtils.h"
#include "platform/core/IniFile.h"
#include "platform/core/OverwriteFile.h"
#include "tests/ChildProcess.h"

#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

using namespace kr;
using namespace kr::test;
using Strings = std::vector<std::string>;

namespace {

void Click(TControl* c) { QTest::mouseClick(c->Widget(), Qt::LeftButton); }

Strings MemoLines(TfrmKeyroll* form) {
    Strings lines;
    for (int i = 0; i < form->edText->Lines().Count(); ++i) lines.push_back(form->edText->Lines().Get(i));
    return lines;
}

std::string FileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int BackupCount(const std::string& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".BAK") ++n;
    return n;
}

} // namespace

TEST_F(MainWindowTest, CommandLineOpensTheLastFileWithTheLastPassword) {
    MakeDatabase(fileA, "pa", {{"in a", ""}});
    fileB = dir + "b-\xC3\xA4.KYRDB";  // a file name in the file system's UTF-8
    MakeDatabase(fileB, "pb", {{"in b", "x"}});
    Start({fileA, "-pb", "/Pwrong", fileB, "-Ppb", "-LOG"});  // a password dialog would never be answered
    EXPECT_EQ(form->Window()->windowTitle().toStdString(), CaptionFor(fileB));
    EXPECT_EQ(ListItems(), Strings{"in b"});
    EXPECT_TRUE(form->lbCodes->Enabled());
    EXPECT_EQ(form->lbCodes->ItemIndex(), -1);
    EXPECT_FALSE(form->edValue->Enabled());
    EXPECT_TRUE(form->btnCdDelete->Enabled());
    EXPECT_NE(FileBytes(dir + "Keyroll.LOG").find("ResetForm"), std::string::npos);
}

TEST_F(MainWindowTest, AFileWithoutPasswordAsksBeforeTheWindowShows) {
    MakeDatabase(fileA, "pa", {{"one", ""}});
    bool windowVisible = true;
    TAnswer password = TypePassword("pa");
    const auto type = password.act;
    password.act = [&, type](QWidget* w) {
        windowVisible = form->Window()->isVisible();
        type(w);
    };
    Start({fileA}, {password});
    EXPECT_FALSE(windowVisible);
    EXPECT_EQ(Caption(), CaptionFor(fileA));
    EXPECT_EQ(ListItems(), Strings{"one"});
}

TEST_F(MainWindowTest, WithoutArgumentsNothingIsOpen) {
    TBaseIniFile(dir + "Keyroll.INI").WriteBool("Data", "Backup", true);
    Start();
    EXPECT_EQ(Caption(), kBareCaption);
    for (TControl* c : std::initializer_list<TControl*>{form->lbCodes, form->gbCode, form->btnCDNew, form->edValue})
        EXPECT_FALSE(c->Enabled()) << c->Name();
    EXPECT_FALSE(form->miCdNew->Enabled());
    EXPECT_FALSE(form->miCdDelete->Enabled());
    EXPECT_TRUE(form->miCdCopyToClipboard->Enabled());
    EXPECT_TRUE(form->mnuFiNew->Enabled());
    EXPECT_TRUE(form->miOptBackup->Checked());
    EXPECT_TRUE(CodesDB->Backup);
}

TEST_F(MainWindowTest, OpeningFiles) {
    MakeDatabase(fileA, "pa", {{"a1", "line"}});
    MakeDatabase(fileB, "pb", {{"b1", ""}});
    Start({fileA, "-Ppa"});
    const auto open = [&] { form->mnuFiOpen->Action()->trigger(); };

    // The file that is open: nothing but the controls' reset, no password asked.
    Run(open, {ChooseToOpen(fileA)});
    EXPECT_EQ(Caption(), CaptionFor(fileA));
    EXPECT_EQ(GetFileAttr(fileA), faReadOnly);  // still open

    // A name that does not exist: said so; the open database stays open and shown.
    Run(open, {ChooseToOpen(dir + "missing.KYRDB"), ClickBox("OK", &messages)});
    EXPECT_EQ(messages, Strings{"File not found:\n" + dir + "missing.KYRDB"});
    messages.clear();
    EXPECT_EQ(Caption(), CaptionFor(fileA));
    EXPECT_EQ(ListItems(), Strings{"a1"});
    EXPECT_TRUE(form->lbCodes->Enabled());
    EXPECT_FALSE(FileExists(dir + "missing.KYRDB"));

    Run(open, {CancelToOpen()});
    EXPECT_EQ(Caption(), CaptionFor(fileA));

    // A wrong password: the message, nothing open, and the file before saved.
    Select("a1");
    form->edText->SetFocus();
    form->edText->SetText("changed");
    form->lbCodes->SetFocus();
    Run(open, {ChooseToOpen(fileB), TypePassword("wrong"), ClickBox("OK", &messages)});
    EXPECT_EQ(messages, Strings{"Cannnot open database"});
    EXPECT_EQ(Caption(), kBareCaption);
    EXPECT_TRUE(ListItems().empty());
    EXPECT_FALSE(form->lbCodes->Enabled());
    EXPECT_EQ(StoredEntries(fileA, "pa"), Strings{"a1=changed"});

    Run(open, {ChooseToOpen(fileB), TypePassword("pb")});
    EXPECT_EQ(Caption(), CaptionFor(fileB));
    EXPECT_EQ(ListItems(), Strings{"b1"});
}

TEST_F(MainWindowTest, NewEntryIsStoredAtOnce) {
    MakeDatabase(fileA, "pa", {{"b", "x"}, {"c", ""}, {"d", ""}});
    Start({fileA, "-Ppa"});
    Select("b");
    Click(form->btnCDNew);
    EXPECT_EQ(ListItems(), (Strings{"<New Item 4>", "b", "c", "d"}));
    EXPECT_EQ(form->lbCodes->ItemIndex(), 0);
    EXPECT_EQ(form->lbCodes->Items().GetObject(0), 3);  // its row in the table
    EXPECT_EQ(form->edValue->Text(), "<New Item 4>");
    EXPECT_TRUE(MemoLines(form).empty());
    EXPECT_TRUE(form->edText->Enabled());
    EXPECT_EQ(OpenEntries(), (Strings{"<New Item 4>=", "b=x", "c=", "d="}));
}

TEST_F(MainWindowTest, LeavingAnEditStoresTheEntry) {
    MakeDatabase(fileA, "pa", {{"alpha", "a"}, {"beta", "b"}, {"gamma", "g"}});
    Start({fileA, "-Ppa"});

    // A rename is stored when the edit is left; the list is sorted anew.
    Select("alpha");
    form->edValue->SetFocus();
    form->edValue->SetText("zeta");
    form->edText->SetFocus();
    EXPECT_EQ(ListItems(), (Strings{"beta", "gamma", "zeta"}));
    EXPECT_EQ(form->lbCodes->ItemIndex(), 2);
    EXPECT_EQ(form->edValue->Text(), "zeta");
    form->edText->SetText("a\nmore");
    Select("beta");
    EXPECT_EQ(OpenEntries(), (Strings{"beta=b", "gamma=g", "zeta=a|more"}));

    // A name longer than 40 characters is listed cut; its entry stays selected and
    // shows the name as stored, and what is typed next is stored into it.
    form->edValue->SetFocus();
    form->edValue->SetText(std::string(45, 'n'));
    form->edText->SetFocus();
    EXPECT_EQ(ListItems(), (Strings{"gamma", std::string(40, 'n'), "zeta"}));
    EXPECT_EQ(form->lbCodes->ItemIndex(), 1);
    EXPECT_EQ(form->edValue->Text(), std::string(40, 'n'));
    EXPECT_TRUE(form->edText->Enabled());
    form->edText->SetText("typed after");
    Select("gamma");
    EXPECT_EQ(OpenEntries(), (Strings{"gamma=g", std::string(40, 'n') + "=typed after", "zeta=a|more"}));

    // Two entries of one name: storing the second keeps the second selected.
    Select("zeta");
    form->edValue->SetFocus();
    form->edValue->SetText("dup");
    form->lbCodes->SetFocus();
    Select("gamma");
    form->edValue->SetFocus();
    form->edValue->SetText("dup");
    form->edText->SetFocus();
    EXPECT_EQ(ListItems(), (Strings{"dup", "dup", std::string(40, 'n')}));
    ASSERT_GE(form->lbCodes->ItemIndex(), 0);
    EXPECT_EQ(form->lbCodes->Items().GetObject(form->lbCodes->ItemIndex()), 2);  // gamma's row
    EXPECT_EQ(MemoLines(form), Strings{"g"});
    form->edText->SetText("g2");
    form->lbCodes->SetFocus();
    EXPECT_EQ(OpenEntries(), (Strings{"dup=a|more", "dup=g2", std::string(40, 'n') + "=typed after"}));
}

TEST_F(MainWindowTest, NewEntryNeverTakesTheNameOfAnotherOnesPlace) {
    // Three items: the new one is "<New Item 4>", a name that is taken already.
    MakeDatabase(fileA, "pa", {{"<New Item 2>", "t2"}, {"<New Item 4>", "t4"}, {"Mail Account", "old"}});
    Start({fileA, "-Ppa"});
    Select("<New Item 4>");
    Click(form->btnCDNew);
    ASSERT_GE(form->lbCodes->ItemIndex(), 0);
    EXPECT_EQ(form->lbCodes->Items().GetObject(form->lbCodes->ItemIndex()), 3);  // the new row
    EXPECT_EQ(form->edValue->Text(), "<New Item 4>");
    EXPECT_TRUE(MemoLines(form).empty());
    // Only clicking into the memo and out again stores the new entry as it is.
    form->edText->SetFocus();
    form->lbCodes->SetFocus();
    EXPECT_EQ(OpenEntries(), (Strings{"<New Item 2>=t2", "<New Item 4>=", "<New Item 4>=t4", "Mail Account=old"}));

    // Named like an existing entry, the new one stays the one shown and stored.
    form->edValue->SetFocus();
    form->edValue->SetText("Mail Account");
    form->edText->SetFocus();
    ASSERT_GE(form->lbCodes->ItemIndex(), 0);
    EXPECT_EQ(form->lbCodes->Items().GetObject(form->lbCodes->ItemIndex()), 3);
    EXPECT_TRUE(MemoLines(form).empty());
    form->edText->SetText("new");
    form->lbCodes->SetFocus();
    EXPECT_EQ(OpenEntries(),
              (Strings{"<New Item 2>=t2", "<New Item 4>=t4", "Mail Account=new", "Mail Account=old"}));
}

TEST_F(MainWindowTest, AKeyPastedAsOneLongLineIsStoredWhole) {
    MakeDatabase(fileA, "pa", {{"Editor", ""}});
    Start({fileA, "-Ppa"});
    Select("Editor");
    std::string key;
    for (int i = 0; i < 255; ++i) key += static_cast<char>('A' + i % 26);
    QApplication::clipboard()->setText(QString::fromStdString(key));
    form->edText->SetFocus();
    QTest::keyClick(form->edText->Widget(), Qt::Key_V, Qt::ControlModifier);
    form->lbCodes->SetFocus();
    Stop();
    // Stored lines hold 50 characters: the key goes on in the next ones, in order.
    Strings stored;
    for (std::size_t at = 0; at < key.size(); at += 50) stored.push_back(key.substr(at, 50));
    Start({fileA, "-Ppa"});
    Select("Editor");
    EXPECT_EQ(MemoLines(form), stored);
}

TEST_F(MainWindowTest, AClickAfterARenameSelectsTheItemClicked) {
    MakeDatabase(fileA, "pa", {{"alpha", "a"}, {"beta", "b"}, {"gamma", "g"}});
    Start({fileA, "-Ppa"});
    Select("alpha");
    form->edValue->SetFocus();
    form->edValue->SetText("zeta");
    // The click stores the rename first, which re-sorts the list under the pointer.
    Select("beta");
    EXPECT_EQ(ListItems(), (Strings{"beta", "gamma", "zeta"}));
    EXPECT_EQ(form->edValue->Text(), "beta");
    EXPECT_EQ(MemoLines(form), Strings{"b"});
    EXPECT_EQ(OpenEntries(), (Strings{"beta=b", "gamma=g", "zeta=a"}));
}

TEST_F(MainWindowTest, AClickInAScrolledListSelectsTheRowUnderThePointerAndTheListStays) {
    std::vector<TestEntry> entries;
    for (int i = 0; i < 30; ++i) entries.push_back({"entry " + std::to_string(10 + i), "text " + std::to_string(i)});
    MakeDatabase(fileA, "pa", entries);
    Start({fileA, "-Ppa"});
    auto* list = qobject_cast<QListView*>(form->lbCodes->Widget());
    ASSERT_NE(list, nullptr);
    // The centre of the n-th row the list shows now, counted from its first visible one.
    auto visibleRow = [&](int n) {
        const int top = list->indexAt(QPoint(1, 1)).row();
        return list->visualRect(list->model()->index(top + n - 1, 0)).center();
    };
    auto nameAt = [&](QPoint at) {
        const QModelIndex item = list->indexAt(at);
        return item.isValid() ? form->lbCodes->Items().Get(item.row()) : std::string("<none>");
    };
    auto selected = [&] {
        const int i = form->lbCodes->ItemIndex();
        return i < 0 ? std::string("<none>") : form->lbCodes->Items().Get(i);
    };
    Select("entry 10");
    QTest::keyClick(list, Qt::Key_End);
    ASSERT_EQ(selected(), "entry 39");
    ASSERT_GT(list->indexAt(QPoint(1, 1)).row(), 0);  // scrolled
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, visibleRow(3));
    const std::string third = selected();
    ASSERT_NE(third, "entry 39");
    QTest::mouseClick(form->edValue->Widget(), Qt::LeftButton);
    ASSERT_TRUE(form->edValue->Focused());

    const QPoint at = visibleRow(15);
    const std::string under = nameAt(at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(selected(), under);
    // The list has not moved: the same row is under the pointer, and the next
    // click there keeps it.
    EXPECT_EQ(nameAt(at), under);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(selected(), under);
    EXPECT_EQ(form->edValue->Text(), under);
}

TEST_F(MainWindowTest, DeleteShowsTheEntryThatTakesItsPlace) {
    MakeDatabase(fileA, "pa", {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    Start({fileA, "-Ppa"});
    Select("b");
    Run([&] { Click(form->btnCdDelete); }, {ClickBox("No", &messages)});
    EXPECT_EQ(messages, Strings{"Do you really want to delete the code?"});
    EXPECT_EQ(ListItems(), (Strings{"a", "b", "c"}));

    // The item in the middle: the next one takes its place and is shown.
    Run([&] { Click(form->btnCdDelete); }, {ClickBox("Yes")});
    EXPECT_EQ(ListItems(), (Strings{"a", "c"}));
    EXPECT_EQ(form->lbCodes->ItemIndex(), 1);
    EXPECT_EQ(form->edValue->Text(), "c");
    EXPECT_EQ(MemoLines(form), Strings{"3"});
    // Leaving the edits stores "c" as it is: the neighbour is not overwritten.
    form->edValue->SetFocus();
    form->edText->SetFocus();
    form->lbCodes->SetFocus();
    EXPECT_EQ(OpenEntries(), (Strings{"a=1", "c=3"}));

    // The last item: nothing takes its place; the edits are empty and disabled.
    Run([&] { form->miCdDelete->Action()->trigger(); }, {ClickBox("Yes")});
    EXPECT_EQ(ListItems(), Strings{"a"});
    EXPECT_EQ(form->lbCodes->ItemIndex(), -1);
    EXPECT_EQ(form->edValue->Text(), "");
    EXPECT_FALSE(form->edValue->Enabled());
    EXPECT_FALSE(form->edText->Enabled());

    Select("a");
    Run([&] { Click(form->btnCdDelete); }, {ClickBox("Yes")});
    EXPECT_TRUE(ListItems().empty());
    EXPECT_FALSE(form->btnCdDelete->Enabled());
    EXPECT_FALSE(form->btnCdCopyToClipboard->Enabled());
    Stop();
    EXPECT_TRUE(StoredEntries(fileA, "pa").empty());
}

TEST_F(MainWindowTest, NewFile) {
    MakeDatabase(fileA, "pa", {{"a", "1"}});
    MakeDatabase(fileB, "pb", {{"b", ""}});
    const std::string bytesB = FileBytes(fileB);
    Start({fileA, "-Ppa"});
    const auto fileNew = [&] { form->mnuFiNew->Action()->trigger(); };

    // Over an existing file, answered No: nothing is open, the file untouched.
    Run(fileNew, {ChooseToCreate(fileB), ClickBox("No", &messages)});
    EXPECT_EQ(messages, Strings{"Overwrite File?"});
    EXPECT_EQ(CodesDB->GetFileName(), "");
    EXPECT_EQ(Caption(), kBareCaption);
    EXPECT_TRUE(ListItems().empty());
    EXPECT_FALSE(form->lbCodes->Enabled());
    EXPECT_EQ(FileBytes(fileB), bytesB);
    EXPECT_EQ(GetFileAttr(fileA), faNormal);

    // A new name: created and opened with the new password.
    const std::string fileC = dir + "c.KYRDB";
    Run(fileNew, {ChooseToCreate(fileC), TypeNewPassword("pc")});
    EXPECT_EQ(Caption(), CaptionFor(fileC));
    EXPECT_TRUE(form->lbCodes->Enabled());
    EXPECT_TRUE(ListItems().empty());
    Stop();
    EXPECT_TRUE(StoredEntries(fileC, "pc").empty());
    EXPECT_EQ(StoredEntries(fileA, "pa"), Strings{"a=1"});
}

TEST_F(MainWindowTest, GenerateBackupSurvivesARestartAndBacksUpOnClose) {
    MakeDatabase(fileA, "pa", {{"a", "1"}});
    Start({fileA, "-Ppa"});
    EXPECT_FALSE(form->miOptBackup->Checked());
    form->miOptBackup->Action()->trigger();
    EXPECT_TRUE(form->miOptBackup->Checked());
    EXPECT_TRUE(CodesDB->Backup);
    Stop();
    EXPECT_EQ(BackupCount(dir), 1);
    Start();
    EXPECT_TRUE(form->miOptBackup->Checked());
    form->miOptBackup->Action()->trigger();
    Stop();
    EXPECT_FALSE(TBaseIniFile(dir + "Keyroll.INI").ReadBool("Data", "Backup", true));
}

TEST_F(MainWindowTest, CopyPutsTheMemoTextOnTheClipboard) {
    MakeDatabase(fileA, "pa", {{"name", "user\r\npw"}});
    Start({fileA, "-Ppa"});
    Select("name");
    form->edText->SetText("user\npw\nnot stored yet");
    Run([&] { form->miCdCopyToClipboard->Action()->trigger(); }, {ClickBox("OK", &messages)});
    EXPECT_EQ(messages, Strings{"The text is copy to the clipboard"});
    EXPECT_EQ(QApplication::clipboard()->text(), QString("user\npw\nnot stored yet"));
}

TEST_F(MainWindowTest, AltF4ClosesAndStoresTheEditThatHasTheFocus) {
    MakeDatabase(fileA, "pa", {{"a", "1"}});
    Start({fileA, "-Ppa"});
    Select("a");
    form->edText->SetFocus();
    form->edText->SetText("typed");
    QTest::keyClick(form->edText->Widget(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(form->Window()->isVisible());
    EXPECT_TRUE(app->Terminated());
    Stop();
    EXPECT_EQ(StoredEntries(fileA, "pa"), Strings{"a=typed"});
}

TEST_F(MainWindowTest, AFailedSaveLosesNothing) {
    const std::string folder = dir + "db/", moved = dir + "away/";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "a.KYRDB";
    MakeDatabase(file, "pa", {{"a", "1"}});
    MakeDatabase(fileB, "pb", {});
    Start({file, "-Ppa"});
    Select("a");
    form->edText->SetFocus();
    form->edText->SetText("changed");
    form->lbCodes->SetFocus();
    // The folder goes away under the open database (root ignores permissions).
    std::filesystem::rename(folder, moved);

    Run([&] { form->mnuFiOpen->Action()->trigger(); }, {ChooseToOpen(fileB), ClickBox("OK", &messages)});
    Run([&] { form->mnuFiNew->Action()->trigger(); }, {ChooseToCreate(dir + "c.KYRDB"), ClickBox("OK", &messages)});
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("The database cannot be saved", 0), 0u) << messages[0];
    EXPECT_EQ(Caption(), CaptionFor(file));
    EXPECT_EQ(ListItems(), Strings{"a"});
    EXPECT_EQ(OpenEntries(), Strings{"a=changed"});
    EXPECT_FALSE(FileExists(dir + "c.KYRDB"));

    // At program end: try again, once the folder is back.
    TAnswer retry = ClickBox("Yes");
    const auto click = retry.act;
    retry.act = [&, click](QWidget* w) {
        std::filesystem::rename(moved, folder);
        click(w);
    };
    Stop({retry});
    EXPECT_EQ(StoredEntries(file, "pa"), Strings{"a=changed"});
}

TEST_F(MainWindowTest, AFailedSaveAtProgramEndCanBeDiscarded) {
    const std::string folder = dir + "db/", moved = dir + "away/";
    std::filesystem::create_directories(folder);
    MakeDatabase(folder + "a.KYRDB", "pa", {{"a", "1"}});
    Start({folder + "a.KYRDB", "-Ppa"});
    Click(form->btnCDNew);
    std::filesystem::rename(folder, moved);
    Stop({ClickBox("No", &messages)});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Try again?"), std::string::npos);
    EXPECT_EQ(StoredEntries(moved + "a.KYRDB", "pa"), Strings{"a=1"});
}

TEST_F(MainWindowTest, AFailedSaveInPlaceThatDamagedTheFileSaysSo) {
    // A database the user may write in a folder the user may not: it is saved in
    // place. As root (CI) the window runs as an unprivileged user, who owns the
    // database and the settings folder, in a process of its own: a new run of this
    // test program, since a forked one would lack the threads Qt paints with.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string folder = dir + "locked/";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "a.KYRDB";
    MakeDatabase(file, "pa", {{"a", "1"}});
    MakeDatabase(fileB, "pb", {});
    if (::geteuid() == 0) {
        ASSERT_EQ(0, ::chown(dir.c_str(), kNobody, kNobody));
        ASSERT_EQ(0, ::chown(file.c_str(), kNobody, kNobody));
    }
    ASSERT_EQ(0, ::chmod(folder.c_str(), 0555));
    const auto window = [&] {
        ::setenv("HOME", dir.c_str(), 1);
        Start({file, "-Ppa"});
        Click(form->btnCDNew);
        // Every write fails once the save has written 100 bytes, those that would
        // put the old content back as well.
        std::size_t written = 0;
        SetOverwriteWriteLimitForTests([&written](std::int64_t, std::size_t n) {
            const std::size_t allowed = std::min(n, 100 - std::min<std::size_t>(100, written));
            written += allowed;
            return allowed;
        });
        Run([&] { form->mnuFiOpen->Action()->trigger(); }, {ChooseToOpen(fileB), ClickBox("OK", &messages)});
        EXPECT_EQ(StoredEntries(file, "pa"), Strings{"<cannot open>"});
        // The entries stay open, and the user is told that they are only there.
        EXPECT_EQ(Caption(), CaptionFor(file));
        EXPECT_EQ(OpenEntries(), (Strings{"<New Item 2>=", "a=1"}));

        // At program end: asked again, and tried again once the disk takes writes.
        TAnswer retry = ClickBox("Yes", &messages);
        const auto click = retry.act;
        retry.act = [click](QWidget* w) {
            SetOverwriteWriteLimitForTests(nullptr);
            click(w);
        };
        Stop({retry});
        EXPECT_EQ(messages.size(), 2u);
        for (const std::string& text : messages) {
            // The child's failures are not reported on its own: what it was told comes with its exit.
            std::fprintf(stderr, "message: %s\n", text.c_str());
            EXPECT_NE(text.find("The file on disk is damaged"), std::string::npos) << text;
            EXPECT_NE(text.find("still open in memory"), std::string::npos) << text;
            EXPECT_EQ(text.find("nothing is lost"), std::string::npos) << text;
            EXPECT_EQ(text.find("discards the changes"), std::string::npos) << text;
        }
        EXPECT_EQ(StoredEntries(file, "pa"), (Strings{"<New Item 2>=", "a=1"}));
    };
    EXPECT_EXIT(
        {
            const bool dropped = DropToNobody();
            if (dropped) window();
            std::fflush(nullptr);
            ::_exit(!dropped || ::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    ::chmod(folder.c_str(), 0755);
}

TEST_F(MainWindowTest, ALinkThatLeadsToNoFileCannotBeOpened) {
    const std::string dangling = dir + "dangling.KYRDB", loop = dir + "loop.KYRDB";
    ASSERT_EQ(0, ::symlink((dir + "missing.KYRDB").c_str(), dangling.c_str()));
    ASSERT_EQ(0, ::symlink(loop.c_str(), loop.c_str()));
    // From the command line, File > Open... and File > New... alike: said so, nothing open.
    Start({dangling, "-Ppw"}, {ClickBox("OK", &messages)});
    Run([&] { form->mnuFiOpen->Action()->trigger(); }, {ChooseToOpen(loop), ClickBox("OK", &messages)});
    Run([&] { form->mnuFiNew->Action()->trigger(); },
        {ChooseToCreate(loop), TypeNewPassword("pn"), ClickBox("OK", &messages)});
    EXPECT_EQ(messages, Strings(3, "Cannnot open database"));
    EXPECT_EQ(Caption(), kBareCaption);
    EXPECT_FALSE(form->lbCodes->Enabled());
    // The links stay as they were, and nothing is made where they point.
    EXPECT_EQ(std::filesystem::read_symlink(dangling).string(), dir + "missing.KYRDB");
    EXPECT_EQ(std::filesystem::read_symlink(loop).string(), loop);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir + "missing.KYRDB")));
}

TEST_F(MainWindowTest, CreateFillCloseAndReopen) {
    const std::string file = dir + "keys.KYRDB";
    Start();
    Run([&] { form->mnuFiNew->Action()->trigger(); }, {ChooseToCreate(file), TypeNewPassword("secret")});
    Click(form->btnCDNew);
    form->edValue->SetFocus();
    form->edValue->SetText("Mail");
    form->edText->SetFocus();
    form->edText->SetText("user\npw");
    // A menu command leaves the focus in the memo; what it holds is stored first.
    form->miCdNew->Action()->trigger();
    form->edValue->SetFocus();
    form->edValue->SetText("Bank");
    form->lbCodes->SetFocus();
    EXPECT_EQ(ListItems(), (Strings{"Bank", "Mail"}));
    Stop();

    Start({file}, {TypePassword("secret")});
    EXPECT_EQ(ListItems(), (Strings{"Bank", "Mail"}));
    Select("Mail");
    EXPECT_EQ(MemoLines(form), (Strings{"user", "pw"}));
}
