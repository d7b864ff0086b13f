#include "MainWindowFixture.h"

#include "platform/gui/KeyCodes.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace kr;
using namespace kr::test;

namespace {

struct Place {
    TControl* control;
    int left, bottom, width, height;
};

void ExpectPlaces(const std::vector<Place>& places) {
    for (const auto& p : places) {
        SCOPED_TRACE(p.control->Name());
        EXPECT_EQ(p.control->Left(), p.left);
        EXPECT_EQ(p.control->Bottom(), p.bottom);
        EXPECT_EQ(p.control->Width(), p.width);
        EXPECT_EQ(p.control->Height(), p.height);
    }
}

} // namespace

TEST_F(MainWindowTest, FormDataGiveTheWindow) {
    Start();
    TfrmKeyroll& f = *form;
    EXPECT_EQ(f.ClientWidth(), 627);
    EXPECT_EQ(f.ClientHeight(), 332);
    // The group box's controls as the form data place them; the list's height and the
    // name edit's width are the resize handler's (group height - 7, memo width).
    ExpectPlaces({
        {f.lbCodes, 10, 10, 191, 318 - 7},
        {f.gbCode, 210, 10, 401, 318},
        {f.edValue, 16, 269, 369, 22},
        {f.btnCDNew, 16, 16, 113, 30},
        {f.btnCdDelete, 144, 16, 113, 30},
        {f.edText, 16, 48, 369, 217},
        {f.btnCdCopyToClipboard, 272, 16, 113, 30},
        {f.olCodes, 10, 180, 181, 140},
    });
    // Lower left corner in the parent: Qt's top = parent height - Bottom - Height.
    EXPECT_EQ(f.gbCode->Widget()->geometry(), QRect(210, 332 - 10 - 318, 401, 318));
    EXPECT_EQ(f.edValue->Widget()->parentWidget(), f.gbCode->Widget());
    EXPECT_FALSE(f.olCodes->Enabled());
    // Where the list and the empty outline overlap, the list is seen.
    const QPoint overlap = f.olCodes->Widget()->geometry().center();
    EXPECT_TRUE(f.lbCodes->Widget()->isAncestorOf(f.lbCodes->Widget()->parentWidget()->childAt(overlap)));
    // The name edit takes what an entry's name keeps, the text what the memo holds.
    EXPECT_EQ(f.edValue->MaxLength(), 40);
    EXPECT_EQ(f.edText->MaxLength(), 255);
    EXPECT_TRUE(f.lbCodes->Sorted());

    EXPECT_EQ(f.lbCodes->Hint(), "Lists of all Reg. Codes, Programs, ....");
    EXPECT_EQ(f.edValue->Hint(), "Registration Key, Programname, .....");
    EXPECT_EQ(f.edText->Hint(), "Registration Codes (e.g. Username, Password), Texts, ...");
    EXPECT_EQ(f.btnCDNew->Hint(), "Generate a new Code");
    EXPECT_EQ(f.btnCdDelete->Hint(), "Delete the Code and the Text");
    EXPECT_EQ(f.btnCdCopyToClipboard->Hint(), "Copy the Datas to the Clipboard");
    EXPECT_EQ(static_cast<QGroupBox*>(f.gbCode->Widget())->title(), "Code:");
    EXPECT_EQ(static_cast<QPushButton*>(f.btnCdDelete->Widget())->text(), "Delete...");

    // Tab order inside the group: name, New, Delete, memo, Copy.
    EXPECT_EQ(f.edValue->Widget()->nextInFocusChain(), f.btnCDNew->Widget());
    EXPECT_EQ(f.btnCdDelete->Widget()->nextInFocusChain(), f.edText->Widget());

    struct MenuEntry {
        TMenuItem* item;
        const char* caption;
        TKeyCode shortCut;
    };
    const MenuEntry entries[] = {
        {f.mnuFile, "~File", 0}, {f.mnuFiNew, "~New...", 0}, {f.mnuFiOpen, "~Open...", 0},
        {f.miFiSep1, "-", 0}, {f.miFiImport, "~Import...", 0}, {f.miFiExport, "~Export...", 0},
        {f.miFiSep2, "-", 0}, {f.miFiExit, "~Exit", 0x923}, {f.miCode, "~Code", 0},
        {f.miCdNew, "~New...", 0}, {f.miCdDelete, "~Delete...", 0}, {f.miCdSep1, "-", 0},
        {f.miCdCopyToClipboard, "Copy to Clipboard", 0}, {f.miOptions, "~Options", 0},
        {f.miOptBackup, "Generate Backup", 0}, {f.miHelp, "Help", 0}, {f.miHlpHelp, "Help", 0x120},
        {f.miHlpIndex, "~Index", 0x520}, {f.miHlpHelpOnHelp, "~Help on Help", 0},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.item->Name());
        EXPECT_EQ(e.item->Caption(), e.caption);
        EXPECT_EQ(e.item->ShortCut(), e.shortCut);
    }
    EXPECT_EQ(f.mnuMainmenu->Count(), 4);
    EXPECT_EQ(f.mnuMainmenu->Items(0)->Items(6), f.miFiExit);
    EXPECT_EQ(f.miFiExit->Command(), cmClose);
    EXPECT_EQ(f.miHlpIndex->Command(), cmHelpIndex);
    EXPECT_EQ(f.DlgNew->Title, "Create new file");
    EXPECT_EQ(f.DlgOpen->Title, "Datenbank \x94" "ffnen");  // code page 850
    EXPECT_EQ(f.DlgNew->Filter, "Keyroll-DB|*.KYRDB");
    EXPECT_EQ(f.DlgOpen->Filter, "Keyroll-DB|*.KYRDB");
}

TEST_F(MainWindowTest, ResizingFollowsTheAlignRules) {
    Start();
    TfrmKeyroll& f = *form;
    const QSize before = f.Window()->size();
    f.Window()->resize(before + QSize(100, 50));
    QApplication::processEvents();
    ASSERT_EQ(f.ClientWidth(), 727);
    ExpectPlaces({
        {f.gbCode, 210, 10, 501, 368},                // grows with the window
        {f.edText, 16, 48, 469, 267},                 // grows with the group
        {f.edValue, 16, 319, 469, 22},                // stays at the group's top, as wide as the memo
        {f.btnCDNew, 16, 16, 113, 30},                // lower left corner
        {f.btnCdDelete, 144, 16, 113, 30},
        {f.btnCdCopyToClipboard, 372, 16, 113, 30},   // lower right corner
        {f.lbCodes, 10, 10, 191, 368 - 7},            // the group's height - 7
    });
    EXPECT_FALSE(f.olCodes->Enabled());
    // F1 and Shift+F1 do nothing without a help file.
    QTest::keyClick(f.edText->Widget(), Qt::Key_F1);
    QTest::keyClick(f.edText->Widget(), Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(f.Window()->isVisible());
}

TEST_F(MainWindowTest, TabNeverLandsOnTheHiddenOutline) {
    MakeDatabase(fileA, "pa", {{"a", "1"}});
    Start({fileA, "-Ppa"});
    Select("a");  // the controls are reset: the outline is enabled again
    form->btnCdCopyToClipboard->SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->lbCodes->Widget());
}

TEST_F(MainWindowTest, ScreenshotIsNotBlank) {
    MakeDatabase(fileA, "pa", {{"Editor", "user\r\npw"}, {"Compiler", "key 1234"}});
    Start({fileA, "-Ppa"});
    Select("Editor");
    const QImage image = form->Window()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QString(KR_TEST_BINARY_DIR) + "/keyroll_window.png"));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8);  // text, frames and backgrounds, not one flat colour
}

TEST_F(MainWindowTest, ShrunkToItsSmallestNothingOverlaps) {
    Start();
    TfrmKeyroll& f = *form;
    f.Window()->resize(50, 50);
    QApplication::processEvents();
    EXPECT_GT(f.ClientWidth(), 50);
    const auto place = [](TControl* c) { return c->Widget()->geometry(); };
    const std::vector<TControl*> group = {f.edValue, f.edText, f.btnCDNew, f.btnCdDelete, f.btnCdCopyToClipboard};
    for (std::size_t i = 0; i < group.size(); ++i) {
        EXPECT_TRUE(f.gbCode->Widget()->rect().contains(place(group[i]))) << group[i]->Name();
        for (std::size_t j = i + 1; j < group.size(); ++j)
            EXPECT_FALSE(place(group[i]).intersects(place(group[j]))) << group[i]->Name() << " " << group[j]->Name();
    }
    EXPECT_GE(f.edText->Height(), 3 * f.edValue->Height());
    EXPECT_FALSE(place(f.lbCodes).intersects(place(f.gbCode)));
    EXPECT_GT(f.lbCodes->Height(), 0);
}
