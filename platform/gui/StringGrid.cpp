/*
 * Shows a grid of text cells on a QTableWidget with both headers hidden and editing by the user
 * turned off. Counts and cell texts live in the table itself; only the options are held
 * separately. Cells are addressed column first, while the Qt calls take the row first.
 */
#include "StringGrid.h"

#include "WidgetText.h"

#include <QHeaderView>
#include <QTableWidget>

#include <stdexcept>

namespace kr {

namespace {
// The cast is unchecked; it relies on the constructor having set a QTableWidget as the widget.
QTableWidget* Table(const TControl& c) { return static_cast<QTableWidget*>(c.Widget()); }
} // namespace

TStringGrid::TStringGrid(TComponent* owner) : TControl(owner) {
    auto* table = new QTableWidget(5, 5);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setDefaultSectionSize(64);
    table->verticalHeader()->setDefaultSectionSize(24);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetWidget(table);
    SetBounds(0, 0, 320, 120);
}

int TStringGrid::ColCount() const { return Table(*this)->columnCount(); }
// The counts never go below 1. For example, SetColCount(0) leaves one column, and shrinking a
// count drops the cells beyond it.
void TStringGrid::SetColCount(int count) { Table(*this)->setColumnCount(std::max(1, count)); }
int TStringGrid::RowCount() const { return Table(*this)->rowCount(); }
void TStringGrid::SetRowCount(int count) { Table(*this)->setRowCount(std::max(1, count)); }

std::string TStringGrid::Cell(int col, int row) const {
    // Both indexes must lie inside the current counts. A cell never set reads as an empty string.
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) throw std::out_of_range("Grid index out of range");
    const QTableWidgetItem* item = Table(*this)->item(row, col);
    return item ? FromQt(item->text()) : std::string();
}

void TStringGrid::SetCell(int col, int row, const std::string& text) {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) throw std::out_of_range("Grid index out of range");
    // Each call installs a new item, which the table takes over in place of any earlier one.
    Table(*this)->setItem(row, col, new QTableWidgetItem(ToQt(text)));
}

void TStringGrid::SetScrollBars(TScrollStyle style) {
    // Example: ssHorizontal shows the horizontal bar when needed and never shows the vertical one;
    // ssNone turns both off.
    const bool h = style == ssHorizontal || style == ssBoth, v = style == ssVertical || style == ssBoth;
    Table(*this)->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    Table(*this)->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool TStringGrid::SetProperty(const std::string& name, const TPropValue& value) {
    if (name == "ColCount") SetColCount(static_cast<int>(PropInt(value)));
    else if (name == "RowCount") SetRowCount(static_cast<int>(PropInt(value)));
    else if (name == "Options") SetOptions(static_cast<std::uint32_t>(PropInt(value)));
    else if (name == "ScrollBars") {
        const std::string& s = PropIdent(value);
        if (s == "ssNone") SetScrollBars(ssNone);
        else if (s == "ssHorizontal") SetScrollBars(ssHorizontal);
        else if (s == "ssVertical") SetScrollBars(ssVertical);
        else if (s == "ssBoth") SetScrollBars(ssBoth);
        else throw EFormDataError("unknown scroll bar style " + s);
    } else return TControl::SetProperty(name, value);
    return true;
}

void TStringGrid::FitColumns() { Table(*this)->resizeColumnsToContents(); }

} // namespace kr
