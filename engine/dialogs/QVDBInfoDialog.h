#pragma once

#include "engine/QVDB.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Label.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/StringGrid.h"

#include <cstdint>

namespace kr {

// Facts about an open container database: its file's name, size and date, and
// its tables. For the focused table it shows the number of columns ("Lines:",
// one grid line each), the record length, the row slots ("Rows:") and in the grid
// each column's name, type code, size and offset. It never changes the database.
class tcQVDBInfoDialog : public TDialog {
public:
    static constexpr const char* kClassName = "tcQVDBInfoDialog";

    explicit tcQVDBInfoDialog(TComponent* owner) : TDialog(owner) {}

    tcQVDB* DB = nullptr;  // not owned
    TLabel* lblFile = nullptr;
    TLabel* lblSize = nullptr;
    TLabel* lblDate = nullptr;
    TLabel* lblLines = nullptr;
    TLabel* lblRecordLen = nullptr;
    TLabel* lblRows = nullptr;
    TListBox* lbTables = nullptr;
    TStringGrid* grdTable = nullptr;
    TBitBtn* btnOk = nullptr;

    void SetDatabase(tcQVDB* Database);
    // The list's OnItemFocus: shows the table at Index; -1 shows no table.
    void TableSelected(TComponent* Sender, std::int32_t Index);

protected:
    void SetupComponent() override { SetupControls(); }

private:
    void SetupControls();
    void ShowNoTable();
};

// Nothing when Database is nil; otherwise shows the dialog for it modally.
void ExecuteInfoDialog(TComponent* Owner, tcQVDB* Database);

} // namespace kr
