/*
 * Drives the database info dialog through ExecuteInfoDialog while it waits in its modal loop. Each
 * test registers a WhenModal answer first; the answer finds the dialog's form behind the
 * FormWindow, checks captions, list and grid, and ends the dialog with OK so the call returns. A
 * null database must open no window. A database loaded from a missing file shows empty table data.
 * A database with three tables lists their names upper-cased and sorted, with the first one
 * focused, and the labels and grid follow whichever table is focused.
 */
#include "GuiTestSupport.h"

#include "engine/QVDBColumnTypes.h"
#include "engine/QVDBTable.h"
#include "engine/dialogs/QVDBInfoDialog.h"
#include "platform/core/FileUtils.h"
#include "platform/gui/FormWindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kr;
using namespace kr::test;

namespace {
const ModalWindow kInfoWindow = FormWindowOf("tcQVDBInfoDialog", "Keyroll / Database Info");

// Null when the window is no FormWindow or its form is of another class, so each answer's
// ASSERT_NE catches a wrong window.
tcQVDBInfoDialog* InfoDialogOf(QWidget* window) {
    auto* fw = dynamic_cast<FormWindow*>(window);
    return fw ? dynamic_cast<tcQVDBInfoDialog*>(fw->Form()) : nullptr;
}

// Copies the list box items in order, so the whole list is compared in one check.
std::vector<std::string> Items(const TListBox& lb) {
    std::vector<std::string> items;
    for (int i = 0; i < lb.Items().Count(); ++i) items.push_back(lb.Items()[i]);
    return items;
}
} // namespace

TEST(InfoDialog, NilShowsNothing) {
    // A zero-delay timer fires only once an event loop runs, such as the one a modal dialog
    // enters; it then closes that dialog so the test fails instead of hanging.
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "a dialog was shown: " << Describe(w);
            CloseModalWindows();
        }
    });
    failSafe.start(0);
    ExecuteInfoDialog(nullptr, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(InfoDialog, DatabaseWithoutTablesLoadedFromAMissingFile) {
    const std::string file = TempDir("info_empty") + "New.KYRDB";
    tcQVDB db(file, "pw");
    ASSERT_EQ(db.Load(), tcQVDB::kOk);
    ASSERT_EQ(FileSizeByName(file), 2048);  // written by now, but the size shown is that of the load

    WhenModal(kInfoWindow, [&](QWidget* w) {
        tcQVDBInfoDialog* d = InfoDialogOf(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->DB, &db);
        EXPECT_EQ(w->windowTitle(), "Keyroll / Database Info");
        EXPECT_EQ(d->ClientWidth(), 800);
        EXPECT_EQ(d->ClientHeight(), 500);
        EXPECT_EQ(d->lblFile->Caption(), file);
        EXPECT_EQ(d->lblSize->Caption(), "0");
        EXPECT_EQ(d->lblDate->Caption().size(), 19u);  // "DD.MM.YYYY HH:NN:SS"
        EXPECT_EQ(d->lbTables->Items().Count(), 0);
        // With no tables the grid keeps a single row and column, and the lines label stays empty.
        EXPECT_EQ(d->grdTable->RowCount(), 1);
        EXPECT_EQ(d->grdTable->ColCount(), 1);
        EXPECT_EQ(d->lblLines->Caption(), "");

        // The layout: the groups span the client width less 20; Qt's top = parent height - Bottom - Height.
        const auto groups = w->findChildren<QGroupBox*>();
        ASSERT_EQ(groups.size(), 2);
        EXPECT_EQ(groups[0]->title(), "Database");
        EXPECT_EQ(groups[0]->geometry(), QRect(10, 10, 780, 110));
        EXPECT_EQ(groups[1]->title(), "Tables");
        // The Tables group's top of 130 with height 320 in a client height of 500 means a Bottom
        // of 500 - 320 - 130 = 50.
        EXPECT_EQ(groups[1]->geometry(), QRect(10, 130, 780, 320));
        EXPECT_EQ(d->lblFile->Widget()->geometry(), QRect(80, 30, 600, 20));
        EXPECT_EQ(d->lbTables->Widget()->geometry(), QRect(20, 30, 150, 270));
        EXPECT_EQ(d->lbTables->Widget()->toolTip(), "List of Tables:");
        EXPECT_EQ(d->lblRows->Widget()->geometry(), QRect(580, 30, 100, 20));
        EXPECT_EQ(d->grdTable->Widget()->geometry(), QRect(190, 60, 570, 240));
        // Top 460 with height 30 in a client height of 500: a Bottom of 10.
        EXPECT_EQ(d->btnOk->Widget()->geometry(), QRect(640, 460, 90, 30));
        // OK ends the modal loop; the check after the call proves no modal window is left.
        QTest::mouseClick(d->btnOk->Widget(), Qt::LeftButton);
    });
    ExecuteInfoDialog(nullptr, &db);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(InfoDialog, TableNamesUpperCasedAndSortedTheFocusedTableShown) {
    const std::string file = TempDir("info_tables") + "Codes.KYRDB";
    tcQVDB db(file, "pw");
    ASSERT_EQ(db.Load(), tcQVDB::kOk);
    // Tables are opened in mixed case and out of order; only Alpha gets a named column, so its
    // grid rows can be checked.
    db.OpenTable(0, "zeta", 12);
    const std::int32_t alpha = db.OpenTable(0, "Alpha", 24);
    db.OpenTable(0, "mid", 4);
    db.GetTable(alpha)->Header->AddColumn("Name", qtST, 20);

    WhenModal(kInfoWindow, [&](QWidget* w) {
        tcQVDBInfoDialog* d = InfoDialogOf(w);
        ASSERT_NE(d, nullptr);
        // The list is upper-cased and sorted whatever the opening order, and the first entry is
        // focused.
        EXPECT_EQ(Items(*d->lbTables), (std::vector<std::string>{"ALPHA", "MID", "ZETA"}));
        EXPECT_EQ(d->lbTables->ItemIndex(), 0);
        tcQVDBTableAbstract* t = db.GetTable(alpha);
        EXPECT_EQ(d->lblLines->Caption(), std::to_string(t->ColumnCount()));
        EXPECT_EQ(d->lblRecordLen->Caption(), std::to_string(t->RecordSize()));
        EXPECT_EQ(d->lblRows->Caption(), "0");
        // One grid row per column of the table, plus the header row.
        ASSERT_EQ(d->grdTable->RowCount(), t->ColumnCount() + 1);
        EXPECT_EQ(d->grdTable->Cell(0, 0), "Column");
        const std::int32_t place = t->Header->IndexOfColumn("NAME");
        ASSERT_GE(place, 0);
        // Cell takes the column first: column 1 holds the type, column 2 the size, and the row is
        // the column's index plus one for the header.
        EXPECT_EQ(d->grdTable->Cell(1, place + 1), "ST");
        EXPECT_EQ(d->grdTable->Cell(2, place + 1), "20");

        // The user focuses another table.
        auto* list = static_cast<QListView*>(d->lbTables->Widget());
        // Clicks the centre of the third row, ZETA, in viewport coordinates; the focus change
        // refreshes the labels.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 0)).center());
        EXPECT_EQ(d->lblRecordLen->Caption(), std::to_string(db.GetTable(db.IndexOfTable("ZETA"))->RecordSize()));
        QTest::keyClick(w, Qt::Key_Return);  // OK is the default button
    });
    ExecuteInfoDialog(nullptr, &db);
    EXPECT_EQ(db.TableCount(), 3);  // shown, not changed
}
