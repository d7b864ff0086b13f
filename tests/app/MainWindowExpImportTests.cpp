// File > Export... and File > Import... from the main window: the dialog over the
// open database, and the list refilled after an import.

#include "MainWindowFixture.h"

#include "app/ExpImportCommand.h"
#include "exchange/KRLExchange.h"
#include "platform/core/FileUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QRadioButton>

#include <fstream>
#include <iterator>

using namespace kr;
using namespace kr::test;
using Strings = std::vector<std::string>;

namespace {

// Answers the export/import dialog: picks the type by its caption, then OK.
TAnswer PressOk(const QString& title, const QString& type = {}) {
    return {FormWindowOf("TfrmExpImport", title), [type](QWidget* w) {
                for (QRadioButton* b : w->findChildren<QRadioButton*>())
                    if (b->text() == type) b->click();
                ClickButton(w, "Ok");
            }};
}
TAnswer ExportOk(const QString& type = {}) { return PressOk("Export datas", type); }
TAnswer ImportOk(const QString& type = {}) { return PressOk("Import datas", type); }

std::string FileText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ExpImportCommandTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ExpImportInitialization();
    }
    void Export(std::vector<TAnswer> answers) { Run([&] { form->miFiExport->Action()->trigger(); }, answers); }
    void Import(std::vector<TAnswer> answers) { Run([&] { form->miFiImport->Action()->trigger(); }, answers); }
};

} // namespace

TEST_F(ExpImportCommandTest, ExportToDBaseAndCSVThenImportTheTable) {
    MakeDatabase(fileA, "pa", {{"Mail", "user\r\npw"}, {"Bank", ""}});
    Start({fileA, "-Ppa"});
    app->ProgramIniFile().WriteString("Data", "ExpImpFilename", dir + "E.DBF");

    Export({ExportOk(), ClickBox("OK", &messages)});
    EXPECT_EQ(FileSizeByName(dir + "E.DBF"), 161 + 2 * 71);
    Export({ExportOk("CSV"), ClickBox("OK", &messages)});
    EXPECT_EQ(FileText(dir + "E.CSV"), "ID;PARENTID;KEY;DATEN\r\n1;0;\"Mail\";\"user  pw  \"\r\n2;0;\"Bank\";\"\"\r\n");

    Import({ImportOk("DBF"), ClickBox("OK", &messages)});
    EXPECT_EQ(messages, (Strings{"The Datas are exported.", "The Datas are exported.", "The Datas are imported."}));
    EXPECT_EQ(ListItems(), (Strings{"Bank", "Mail"}));
    EXPECT_EQ(OpenEntries(), (Strings{"Bank=", "Mail=user|pw"}));
    Stop();
    EXPECT_EQ(StoredEntries(fileA, "pa"), (Strings{"Bank=", "Mail=user|pw"}));
}

// A backup of real names comes back from both file types: Íñigo (D6 A4 in code page
// 850, valid UTF-8 as well) first does not make the file read as UTF-8, since Müller
// later is not.
TEST_F(ExpImportCommandTest, AnAccentedExportComesBackFromEitherType) {
    MakeDatabase(fileA, "pa", {{"\xD6\xA4igo", "pin \xC3\xA4" "7"}, {"M\x81ller", "Stra\xE1" "e"}});
    Start({fileA, "-Ppa"});
    const Strings before = OpenEntries();
    ASSERT_EQ(before.size(), 2u);
    for (const char* type : {"DBF", "CSV"}) {
        app->ProgramIniFile().WriteString("Data", "ExpImpFilename", dir + "E." + type);
        Export({ExportOk(type), ClickBox("OK", &messages)});
        Import({ImportOk(type), ClickBox("OK", &messages)});
    }
    EXPECT_EQ(messages, (Strings{"The Datas are exported.", "The Datas are imported.", "The Datas are exported.",
                                 "The Datas are imported."}));
    // The CSV export writes a text's line break as two blanks.
    EXPECT_EQ(OpenEntries(), (Strings{before[0] + "  ", before[1] + "  "}));
}

TEST_F(ExpImportCommandTest, AfterAnImportNoFormerEntryIsShownOrCopied) {
    MakeDatabase(fileA, "pa", {{"Mail", "user"}});
    Start({fileA, "-Ppa"});
    app->ProgramIniFile().WriteString("Data", "ExpImpFilename", dir + "E.DBF");
    Export({ExportOk(), ClickBox("OK", &messages)});
    Select("Mail");
    Import({ImportOk(), ClickBox("OK", &messages)});
    EXPECT_EQ(ListItems(), Strings{"Mail"});
    EXPECT_EQ(form->lbCodes->ItemIndex(), -1);
    EXPECT_EQ(form->edValue->Text(), "");
    EXPECT_EQ(form->edText->Text(), "");
    EXPECT_FALSE(form->edValue->Enabled());
    EXPECT_FALSE(form->edText->Enabled());

    // Copy with no entry selected: nothing on the clipboard, and no message.
    QApplication::clipboard()->setText("before");
    Run([&] { form->miCdCopyToClipboard->Action()->trigger(); });
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

TEST_F(ExpImportCommandTest, WithoutADatabaseNothingIsWrittenOrRead) {
    Start();
    app->ProgramIniFile().WriteString("Data", "ExpImpFilename", dir + "E.DBF");
    Export({ExportOk(), ClickBox("OK", &messages)});
    Import({ImportOk(), ClickBox("OK", &messages)});
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "The entries could not be exported to " + dir + "E.DBF:\nNo database is open.");
    EXPECT_EQ(messages[1],
              "The entries could not be imported from " + dir + "E.DBF:\nNo database is open.\nNo entry has been changed.");
    EXPECT_FALSE(FileExists(dir + "E.DBF"));
    EXPECT_TRUE(ListItems().empty());
}

TEST_F(ExpImportCommandTest, AnImportLeavesTheListAsAFullRefill) {
    // Equal names in another case keep their row order; one name comes twice.
    MakeDatabase(fileB, "pb", {{"zeta", "a"}, {"Mail", "b"}, {"mail", "c"}, {"", "d"}, {"Mail", "e"}, {"Alpha", "f"}});
    {
        tcKRLDatabase source;
        ASSERT_TRUE(source.OpenDatabase(fileB, "pb"));
        tKRLExchange exchange;
        exchange.Codes = &source;
        exchange.FileName = dir + "E.DBF";
        exchange.ExportCodes(kxtDBase);
        source.DiscardDatabase();
    }
    MakeDatabase(fileA, "pa", {{"Old", "x"}, {"Other", "y"}});
    Start({fileA, "-Ppa"});
    Select("Other");
    app->ProgramIniFile().WriteString("Data", "ExpImpFilename", dir + "E.DBF");

    Import({ImportOk("DBF"), ClickBox("OK", &messages)});
    TStrings& items = form->lbCodes->Items();
    TStringList refill(true);
    CodesDB->ListBox = &refill;
    CodesDB->FillList();
    CodesDB->ListBox = &items;
    ASSERT_EQ(items.Count(), 6);
    ASSERT_EQ(refill.Count(), 6);
    for (int i = 0; i < refill.Count(); ++i) {
        EXPECT_EQ(items[i], refill[i]) << "item " << i;
        EXPECT_EQ(items.GetObject(i), refill.GetObject(i)) << "item " << i;
    }
    EXPECT_EQ(form->lbCodes->ItemIndex(), -1);
}

// An export whose memo file would be the open database is refused with the reason,
// and the database keeps every entry, in memory and on disk.
TEST_F(ExpImportCommandTest, AnExportOntoTheOpenDatabaseIsRefused) {
    const std::string database = dir + "keys.DBT";
    MakeDatabase(database, "pk", {{"Mail", "user\r\npw"}});
    Start({database, "-Ppk"});
    app->ProgramIniFile().WriteString("Data", "ExpImpFilename", dir + "keys.DBF");
    Export({ExportOk(), ClickBox("OK", &messages)});
    EXPECT_EQ(messages, Strings{"The entries could not be exported to " + dir + "keys.DBF:\nThe memo file " + database +
                                " is the open database.\nNo file has been changed."});
    EXPECT_FALSE(FileExists(dir + "keys.DBF"));
    EXPECT_EQ(OpenEntries(), Strings{"Mail=user|pw"});
    Stop();
    EXPECT_EQ(StoredEntries(database, "pk"), Strings{"Mail=user|pw"});
}
