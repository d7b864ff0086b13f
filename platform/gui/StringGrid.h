#pragma once

#include "Control.h"

#include <cstdint>

namespace kr {

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A grid of text cells, ColCount x RowCount (5 x 5 until set).
class TStringGrid : public TControl {
public:
    static constexpr const char* kClassName = "TStringGrid";

    explicit TStringGrid(TComponent* owner);

    int ColCount() const;
    void SetColCount(int count);
    int RowCount() const;
    void SetRowCount(int count);
    std::string Cell(int col, int row) const;
    void SetCell(int col, int row, const std::string& text);
    void SetScrollBars(TScrollStyle style);
    // Widens every column to its longest text.
    void FitColumns();
    // Display options of the class library; kept, not shown differently.
    std::uint32_t Options() const { return options_; }
    void SetOptions(std::uint32_t options) { options_ = options; }

    bool SetProperty(const std::string& name, const TPropValue& value) override;

private:
    std::uint32_t options_ = 0;
};

} // namespace kr
