/*
 * Builds and fills a modal dialog that reports a database file's name, size and date and lists its
 * tables. For the focused table it shows the column count, record length, row count and a grid of
 * each column's name, type code, size and offset. SetupControls lays out the controls and hooks
 * the list's item focus to TableSelected. SetDatabase must come after it, since it writes into
 * those controls, and ExecuteInfoDialog runs creation, SetDatabase and the modal loop in that
 * order. The database is only read.
 */
#include "QVDBInfoDialog.h"

#include "engine/QVDBColumnTypes.h"
#include "engine/QVDBTable.h"
#include "engine/QVDBTableHeader.h"
#include "platform/core/BoundedString.h"
#include "platform/core/DateTime.h"
#include "platform/gui/Application.h"
#include "platform/gui/GroupBox.h"

#include <string>

namespace kr {

namespace {
// Table names from the list go through Bounded with this limit before the lookup, so a longer list
// entry is searched by at most its first 30 characters.
constexpr std::size_t kTableNameLength = 30;

TLabel* NewLabel(TComponent* owner, TWinControl* parent, const char* caption, int left, int bottom, int width) {
    TLabel* label = NewControl<TLabel>(owner, parent, left, bottom, width, 20);
    label->SetCaption(caption);
    return label;
}

// The group spans the dialog less a 10-unit margin on each side: at the client width of 800 set in
// SetupControls, it starts at 10 and is 780 wide.
TGroupBox* NewGroup(TDialog& dialog, const char* caption, int bottom, int height) {
    TGroupBox* group = NewControl<TGroupBox>(&dialog, &dialog, 10, bottom, dialog.ClientWidth() - 20, height);
    group->SetCaption(caption);
    group->SetPenColor(0);
    return group;
}
} // namespace

void tcQVDBInfoDialog::SetupControls() {
    // The header's override replaces the base SetupComponent with SetupControls, so the base setup
    // has to be called here before any control is made.
    TDialog::SetupComponent();
    SetCaption(ApplicationProgramName() + " / Database Info");
    SetColor(0x8000001Au);
    SetClientSize(800, 500);

    // The parts are stacked from the bottom of the 500-high client area: OK from 10 to 40, Tables
    // from 50 to 370 and Database from 380 to 490.
    TGroupBox* database = NewGroup(*this, "Database", 380, 110);
    NewLabel(this, database, "File:", 20, 60, 50);
    lblFile = NewLabel(this, database, "", 80, 60, 600);
    NewLabel(this, database, "Size:", 20, 35, 50);
    lblSize = NewLabel(this, database, "", 80, 35, 50);
    NewLabel(this, database, "Date:", 20, 10, 50);
    lblDate = NewLabel(this, database, "", 80, 10, 200);

    TGroupBox* tables = NewGroup(*this, "Tables", 50, 320);
    lbTables = NewControl<TListBox>(this, tables, 20, 20, 150, 270);
    lbTables->SetHint("List of Tables:");
    // Because the list is sorted, a list index says nothing about the table's place in the
    // database, so TableSelected looks the table up by its name.
    lbTables->SetSorted(true);
    lbTables->OnItemFocus = [this](TComponent* sender, std::int32_t index) { TableSelected(sender, index); };
    NewLabel(this, tables, "Lines:", 190, 270, 50);
    lblLines = NewLabel(this, tables, "", 250, 270, 100);
    NewLabel(this, tables, "Record-Len:", 350, 270, 70);
    lblRecordLen = NewLabel(this, tables, "", 430, 270, 100);
    NewLabel(this, tables, "Rows:", 510, 270, 50);
    lblRows = NewLabel(this, tables, "", 580, 270, 100);
    grdTable = NewControl<TStringGrid>(this, tables, 190, 20, 570, 240);
    grdTable->SetScrollBars(ssBoth);
    grdTable->SetOptions(0xA5);

    btnOk = NewControl<TBitBtn>(this, this, 640, 10, 90, 30);
    btnOk->SetKind(bkOK);
}

void tcQVDBInfoDialog::SetDatabase(tcQVDB* Database) {
    DB = Database;
    if (!DB) return;
    lblFile->SetFileNameCaption(DB->FileName);
    lblSize->SetCaption(std::to_string(DB->FileSize));
    // No file, no date: FileDate answers 0 for a missing file.
    const TDateTime date = DB->FileDate();
    lblDate->SetCaption(date > 0 ? DateTimeToStr(date) : std::string());
    DB->GetTableNames(lbTables->Items());
    // Without tables, ShowNoTable empties the detail labels and the grid.
    if (lbTables->Items().Count() > 0)
        lbTables->SetItemIndex(0);
    else
        ShowNoTable();
}

void tcQVDBInfoDialog::ShowNoTable() {
    lblLines->SetCaption("");
    lblRecordLen->SetCaption("");
    lblRows->SetCaption("");
    grdTable->SetRowCount(1);
    grdTable->SetColCount(1);
    grdTable->SetCell(0, 0, "");
}

void tcQVDBInfoDialog::TableSelected(TComponent*, std::int32_t Index) {
    tcQVDBTableAbstract* table = nullptr;
    // A missing database, an index outside the list (such as -1) or GetTable giving no table all
    // end in the empty display.
    if (DB && Index >= 0 && Index < lbTables->Items().Count())
        table = DB->GetTable(DB->IndexOfTable(Bounded(lbTables->Items()[Index], kTableNameLength)));
    if (!table) {
        ShowNoTable();
        return;
    }
    const std::int32_t columns = table->ColumnCount();
    lblLines->SetCaption(std::to_string(columns));
    lblRecordLen->SetCaption(std::to_string(table->RecordSize()));
    lblRows->SetCaption(std::to_string(table->RecordCount()));
    grdTable->SetColCount(4);
    // The grid has one row per column plus the heading row. For example, 3 columns give 4 rows,
    // with the headings in row 0 and the columns in rows 1 to 3. SetCell takes the grid column
    // first.
    grdTable->SetRowCount(columns + 1);
    const char* const headings[] = {"Column", "Type", "Size", "Offset"};
    for (int c = 0; c < 4; ++c) grdTable->SetCell(c, 0, headings[c]);
    for (std::int32_t i = 0; i < columns; ++i) {
        const tcQVDBTableColumn* column = table->Header->Column(i);
        if (!column) continue;
        grdTable->SetCell(0, i + 1, column->Name);
        grdTable->SetCell(1, i + 1, ColumnTypeCode(column->ColumnType));
        grdTable->SetCell(2, i + 1, std::to_string(column->GetSize()));
        grdTable->SetCell(3, i + 1, std::to_string(column->Offset));
    }
    // The widths are fitted only after every cell is written, so they follow the longest text.
    grdTable->FitColumns();
}

void ExecuteInfoDialog(TComponent* Owner, tcQVDB* Database) {
    // A null database creates no dialog at all.
    if (!Database) return;
    TOwnedPtr<tcQVDBInfoDialog> dialog(CreateComponent<tcQVDBInfoDialog>(Owner));
    dialog->SetDatabase(Database);
    dialog->Execute();
}

} // namespace kr
