#pragma once
// The cells of one worksheet held as plain data. A conversion builds its output sheet here,
// saves it, and later steps read the same cells back instead of the saved file, so each cell
// keeps the kind of number it was given.
#include "cellValue.h"
#include "destination.h"

#include <string>
#include <vector>

namespace conversion {

class CellGrid {
public:
    // Rows and columns count from 1.
    void set(int row, int column, workbook::CellValue value);
    // Empty when the cell was never set.
    const workbook::CellValue& cell(int row, int column) const;
    // The last row holding a cell; 0 for an empty grid.
    int lastRow() const { return int(rows_.size()); }
    // Writes the cells as the worksheet "Sheet" of a workbook to `to` (placement hands it a
    // temporary); throws workbook::WorkbookError.
    void save(const workbook::Destination& to) const;

private:
    std::vector<std::vector<workbook::CellValue>> rows_; // [row - 1][column - 1]
};

} // namespace conversion
