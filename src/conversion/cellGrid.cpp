#include "cellGrid.h"

#include "workbook.h"

#include <algorithm>
#include <stdexcept>

namespace conversion {

void CellGrid::set(int row, int column, workbook::CellValue value) {
    if (row < 1 || column < 1)
        throw std::out_of_range("cell row and column count from 1");
    if (int(rows_.size()) < row)
        rows_.resize(std::size_t(row));
    auto& cells = rows_[std::size_t(row - 1)];
    if (int(cells.size()) < column)
        cells.resize(std::size_t(column));
    cells[std::size_t(column - 1)] = std::move(value);
}

const workbook::CellValue& CellGrid::cell(int row, int column) const {
    static const workbook::CellValue empty;
    if (row < 1 || row > int(rows_.size()))
        return empty;
    const auto& cells = rows_[std::size_t(row - 1)];
    if (column < 1 || column > int(cells.size()))
        return empty;
    return cells[std::size_t(column - 1)];
}

void CellGrid::save(const workbook::Destination& to) const {
    // The grid is already in row order, so the constant-memory writer fits a run file of
    // hundreds of thousands of rows.
    std::size_t lastColumn = 0;
    for (const auto& cells : rows_)
        lastColumn = std::max(lastColumn, cells.size());
    workbook::StreamWriter writer(to, lastRow(), int(lastColumn));
    for (std::size_t r = 0; r < rows_.size(); ++r)
        for (std::size_t c = 0; c < rows_[r].size(); ++c)
            if (!rows_[r][c].isEmpty())
                writer.write(int(r + 1), int(c + 1), rows_[r][c]);
    writer.finish();
}

} // namespace conversion
