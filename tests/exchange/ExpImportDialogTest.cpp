// The export/import dialog with its real widgets: type and file name, the setting,
// OK and Cancel, the messages and the log lines.

#include "ExchangeFixture.h"

#include "../gui/GuiTestSupport.h"
#include "exchange/uKRLExpImport.h"
#include "platform/core/FileUtils.h"
#include "platform/core/IniFile.h"
#include "platform/gui/Application.h"
#include "platform/gui/FormWindow.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QRadioButton>

#include <sstream>

#include <sys/stat.h>

using namespace kr;
using namespace kr::test;
using namespace krtest;

namespace {

// The names of the entries directly inside dir, in directory iteration order.
std::vector<std::string> FolderEntriesOf(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// Adds a settings folder and an application started with -LOG, so the dialog's setting goes to
// Keyroll.INI and its log lines to Keyroll.LOG in that folder.
class DialogTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        settingsDir = Path("settings") + "/";
        std::filesystem::create_directories(settingsDir);
        app = std::make_unique<TApplication>(argc, argv, settingsDir);
        uKRLExpImportInitialization();
    }
    void TearDown() override {
        // The application goes before the base fixture discards the database and the scratch
        // folder.
        app.reset();
        ExchangeTest::TearDown();
    }

    TOwnedPtr<TfrmExpImport> NewDialog(std::int32_t mode) {
        // Each dialog works on the fixture's database; mode 0 exports and 1 imports, as the
        // captions show.
        TOwnedPtr<TfrmExpImport> dlg(CreateComponent<TfrmExpImport>(nullptr));
        dlg->Mode = mode;
        dlg->Codes = &db;
        return dlg;
    }
    std::string Setting() {
        return TBaseIniFile(settingsDir + "Keyroll.INI").ReadString("Data", "ExpImpFilename", "<none>");
    }
    void StoreSetting(const std::string& name) {
        // Written through the application's own INI object before a dialog is made, so the new
        // dialog picks it up.
        app->ProgramIniFile().WriteString("Data", "ExpImpFilename", name);
    }
    // The log's lines without their time stamps.
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::istringstream in(ReadText(settingsDir + "Keyroll.LOG"));
        // Each log line starts with a 20-character time stamp, which is dropped.
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(20));
        return lines;
    }
    static void ClickType(TfrmExpImport& dlg, int item) {
        // The radio buttons of the type group in child order: 0 is dBase and 1 is CSV, as the
        // extensions in the tests show.
        const auto buttons = dlg.rgrbTyp->Widget()->findChildren<QRadioButton*>();
        ASSERT_GT(buttons.size(), item);
        buttons[item]->click();
    }
    // The dialog's window once shown: its caption follows the mode.
    static ModalWindow WindowOf(const TfrmExpImport& dlg) {
        return FormWindowOf("TfrmExpImport", dlg.Mode == 0 ? "Export datas" : "Import datas");
    }
    // Shows the dialog modally and presses OK; the message box that follows is
    // answered and its text kept.
    std::string RunOk(TfrmExpImport& dlg) {
        std::string message = "<no message>";
        // The message box handler is armed inside the dialog's handler before OK is clicked,
        // because OK opens the box modally while the dialog is still up.
        WhenModal(WindowOf(dlg), [&](QWidget*) {
            WhenModal(MessageBoxWindow(QString::fromStdString(app->Title)), [&](QWidget* box) {
                message = MessageText(box);
                ClickButton(box, "OK");
            });
            dlg.btnOkCancel->OkButton()->click();
        });
        // ShowModal answers mrOk for failures too; only the message tells them apart.
        EXPECT_EQ(dlg.ShowModal(), mrOk);
        return message;
    }

    // argc and argv as a command line, in writable char arrays, naming the program and the -LOG
    // option.
    int argc = 2;
    char name[8] = "keyroll";
    char logOption[5] = "-LOG";
    char* argv[3] = {name, logOption, nullptr};
    std::string settingsDir;
    std::unique_ptr<TApplication> app;
};

} // namespace

TEST_F(DialogTest, FirstUseShowsTheDefaultNameAndTheCaptionOfTheMode) {
    const struct {
        std::int32_t mode;
        const char* caption;
    } cases[] = {{0, "Export datas"}, {1, "Import datas"}, {7, "Export / Import"}};
    for (const auto& c : cases) {
        auto dlg = NewDialog(c.mode);
        dlg->Show();
        EXPECT_EQ(dlg->Caption(), c.caption);
        EXPECT_EQ(dlg->Window()->windowTitle().toStdString(), c.caption);
        // Without a stored setting, the name is ExpImp.DBF in the program folder and the type is
        // dBase.
        EXPECT_EQ(dlg->lblFilename->Caption(), app->ProgramDir() + "ExpImp.DBF");
        EXPECT_EQ(dlg->rgrbTyp->ItemIndex(), 0);
        EXPECT_EQ(dlg->lblTxtFilename->Caption(), "Filename:");
        EXPECT_EQ(dlg->lblFilename->Width(), 565 - 140);
        EXPECT_EQ(dlg->ClientWidth(), 557);
        EXPECT_EQ(dlg->ClientHeight(), 133);
    }
}

TEST_F(DialogTest, StoredNameChoosesTheTypeAndStaysAsItIs) {
    const struct {
        std::string stored;
        int item;
    } cases[] = {{"/data/KEYS.csv", 1}, {"/data/KEYS.TXT", 0}, {"/data/KEYS.DBF", 0}, {"/MY.CSV/KEYS", 0}};
    for (const auto& c : cases) {
        StoreSetting(c.stored);
        auto dlg = NewDialog(0);
        dlg->Show();
        EXPECT_EQ(dlg->lblFilename->Caption(), c.stored);
        EXPECT_EQ(dlg->rgrbTyp->ItemIndex(), c.item) << c.stored;
    }
}

// Only the file name's own extension changes, in the letter case the user gave it.
TEST_F(DialogTest, TypeClicksChangeTheExtensionInItsOwnCase) {
    const struct {
        std::string stored;
        std::vector<int> clicks;
        std::string shown;
    } cases[] = {
        {"/data/KEYS.DBF", {1}, "/data/KEYS.CSV"},
        {"/data/keys.dbf", {1}, "/data/keys.csv"},
        {"/data/keys.csv", {0, 1, 0}, "/data/keys.dbf"},
        {"/data/keys.Csv", {1}, "/data/keys.Csv"},
        {"/data/keys.Dbf", {1}, "/data/keys.CSV"},
        {"/data/KEYS", {1}, "/data/KEYS.CSV"},
        {"/MY.DIR/KEYS", {1}, "/MY.DIR/KEYS.CSV"},
        {"/home/u/.keyroll/backup", {1, 0}, "/home/u/.keyroll/backup.DBF"},
    };
    // Lower case stays lower, upper case stays upper, and mixed case becomes upper. A name with no
    // extension, or with a dot only in a folder, gets one added in capitals. Csv is left alone
    // because it is already CSV.
    for (const auto& c : cases) {
        StoreSetting(c.stored);
        auto dlg = NewDialog(0);
        dlg->Show();
        for (int click : c.clicks) ClickType(*dlg, click);
        EXPECT_EQ(dlg->lblFilename->Caption(), c.shown) << c.stored;
    }
}

TEST_F(DialogTest, BrowsingTakesAConfirmedNameOnly) {
    StoreSetting(Path("KEYS.DBF"));
    auto dlg = NewDialog(0);
    dlg->Show();
    // Cancelling the Save As box leaves the name as it was.
    WhenModal(FileDialogWindow("Save As"), [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    dlg->btnSaveDialog->Click();
    EXPECT_EQ(dlg->lblFilename->Caption(), Path("KEYS.DBF"));

    WhenModal(FileDialogWindow("Save As"), [&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        AcceptFile(fd, Path("OTHER.csv"));
    });
    dlg->btnSaveDialog->Click();
    EXPECT_EQ(dlg->lblFilename->Caption(), Path("OTHER.csv"));
    EXPECT_EQ(dlg->rgrbTyp->ItemIndex(), 0);  // the type does not follow the name
}

TEST_F(DialogTest, CancelDoesNothingButStoresTheName) {
    Add("Mail", "user");
    StoreSetting(Path("E.DBF"));
    for (std::int32_t mode : {0, 1}) {
        auto dlg = NewDialog(mode);
        WhenModal(WindowOf(*dlg), [&](QWidget*) {
            // Switching to CSV before Cancel changes the stored name's extension, as the setting
            // checked afterwards shows.
            ClickType(*dlg, 1);
            ClickButton(dlg->Window(), "Cancel");
        });
        EXPECT_EQ(dlg->ShowModal(), mrCancel);
        // The dialog is destroyed before the setting is read, and the setting is put back for the
        // next mode.
        dlg.reset();
        EXPECT_EQ(Setting(), Path("E.CSV"));
        StoreSetting(Path("E.DBF"));
    }
    // Neither mode touched a file, the database or the log.
    EXPECT_FALSE(FileExists(Path("E.DBF")));
    EXPECT_FALSE(FileExists(Path("E.CSV")));
    EXPECT_EQ(Entries().size(), 1u);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(DialogTest, ExportAndImportWithTheirMessagesAndLogLines) {
    Add("Mail", "user\r\npw");
    Add("Bank", "");
    const std::string file = Path("KEYS.TXT");  // not an item's extension: stays DBF
    StoreSetting(file);

    auto dlg = NewDialog(0);
    EXPECT_EQ(RunOk(*dlg), "The Datas are exported.");
    dlg.reset();
    // The expected size is 161 plus 71 for each of the two entries. The memo file KEYS.DBT is made
    // in upper case, like the table's extension.
    EXPECT_EQ(FileSizeByName(file), 161 + 2 * 71);
    EXPECT_TRUE(FileExists(Path("KEYS.DBT")));
    EXPECT_FALSE(FileExists(Path("KEYS.dbt")));

    Add("Other", "");
    dlg = NewDialog(1);
    // The import replaces the entries: Other, added after the export, is gone, and the two
    // exported ones come back.
    EXPECT_EQ(RunOk(*dlg), "The Datas are imported.");
    dlg.reset();
    EXPECT_EQ(Entries(), (std::vector<Entry>{{1, "Mail", {"user", "pw"}}, {2, "Bank", {}}}));
    // Each run logs its start with the file name, each status the exchange reports, and a closing
    // line.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"DatenExport:" + file, "dBaseChange-Code: 3", "DatenExport: fertig",
                                                    "DatenImport:" + file, "dBaseChange-Code: 4", "dBaseChange-Code: 0",
                                                    "dBaseChange-Code: 5", "dBaseChange-Code: 0", "dBaseChange-Code: 3",
                                                    "DatenImport: fertig"}));
    EXPECT_EQ(Setting(), file);
}

TEST_F(DialogTest, FailuresShowTheErrorAndClaimNothing) {
    Add("Mail", "user");
    const std::string missing = Path("MISSING.DBF");
    StoreSetting(missing);
    auto dlg = NewDialog(1);
    const std::string message = RunOk(*dlg);
    // A failed import leaves the entries as they were and says so.
    dlg.reset();
    EXPECT_EQ(message, "The entries could not be imported from " + missing +
                           ":\nThe file does not exist.\nNo entry has been changed.");
    EXPECT_EQ(Entries().size(), 1u);

    // With no database open, the export fails before any file is made.
    db.DiscardDatabase();
    StoreSetting(Path("E.CSV"));
    dlg = NewDialog(0);
    EXPECT_EQ(RunOk(*dlg), "The entries could not be exported to " + Path("E.CSV") + ":\nNo database is open.");
    dlg.reset();
    EXPECT_FALSE(FileExists(Path("E.CSV")));
    // Failed runs log no closing line, and the failed export logs no status.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"DatenImport:" + missing, "dBaseChange-Code: 1",
                                                    "dBaseChange-Code: 3", "DatenExport:" + Path("E.CSV")}));
}

TEST_F(DialogTest, ARefusedExportShowsWhyAndChangesNoFile) {
    Add("Mail", "user");
    const std::string database = Path("Codes.KYRDB");  // the open database: a dBase table by its extension
    const std::string readOnly = Path("RO.CSV");
    WriteBytes(readOnly, Ascii("old"));
    ASSERT_EQ(0, ::chmod(readOnly.c_str(), 0444));
    const Bytes databaseBytes = ReadBytes(database);
    const struct {
        std::string file;
        std::string reason;
    } cases[] = {
        {database, "The table " + database + " is the open database."},
        {readOnly, "The file " + readOnly + " is read-only."},
    };
    for (const auto& c : cases) {
        StoreSetting(c.file);
        auto dlg = NewDialog(0);
        // Exporting over the open database or over a read-only file is refused with its reason,
        // and both files keep their bytes.
        EXPECT_EQ(RunOk(*dlg),
                  "The entries could not be exported to " + c.file + ":\n" + c.reason + "\nNo file has been changed.");
    }
    EXPECT_EQ(ReadBytes(database), databaseBytes);
    EXPECT_EQ(ReadText(readOnly), "old");
    // Refused exports log only their start lines.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"DatenExport:" + database, "DatenExport:" + readOnly}));
}

TEST_F(DialogTest, AFileNameIsShownAsTheFileSystemSpellsIt) {
    const std::string file = Path("Schl\xC3\xBCssel.dbf");  // UTF-8, as the file system has it
    StoreSetting(file);
    auto dlg = NewDialog(1);
    dlg->Show();
    // Reads the label's Qt text, so the check covers the widget and not just the stored caption.
    auto shown = [&] { return static_cast<QLabel*>(dlg->lblFilename->Widget())->text().toStdString(); };
    EXPECT_EQ(shown(), file);
    ClickType(*dlg, 1);
    EXPECT_EQ(shown(), Path("Schl\xC3\xBCssel.csv"));
    EXPECT_EQ(dlg->lblFilename->Caption(), Path("Schl\xC3\xBCssel.csv"));
    // Closed after the checks so that RunOk can show it modally again; the import then fails on
    // the missing CSV file.
    dlg->Close();
    EXPECT_EQ(RunOk(*dlg), "The entries could not be imported from " + Path("Schl\xC3\xBCssel.csv") +
                               ":\nThe file does not exist.\nNo entry has been changed.");
}

// A chosen name is taken whole, however long its path: the export and the import use
// that very file.
TEST_F(DialogTest, ALongNameIsTakenWhole) {
    Add("Mail", "user\r\npw");
    const std::string folder = Path(std::string(200, 'd')) + "/";
    std::filesystem::create_directories(folder);
    const std::string file = folder + std::string(100, 'k') + ".CSV";
    ASSERT_GT(file.size(), 300u);
    StoreSetting(file);
    auto dlg = NewDialog(0);
    EXPECT_EQ(RunOk(*dlg), "The Datas are exported.");
    dlg.reset();
    EXPECT_TRUE(FileExists(file));
    // Only the one file is written in the folder, so the name was not cut short.
    EXPECT_EQ(FolderEntriesOf(folder), (std::vector<std::string>{ExtractFileName(file)}));
    Add("Other", "");
    dlg = NewDialog(1);
    EXPECT_EQ(RunOk(*dlg), "The Datas are imported.");
    dlg.reset();
    // After the CSV round trip, the two text lines come back as the single line "user  pw  ".
    EXPECT_EQ(Entries(), (std::vector<Entry>{{1, "Mail", {"user  pw  "}}}));
    EXPECT_EQ(LogLines().front(), "DatenExport:" + file);
}
