#include "workbook.h"
#include "xlsxLimits.h"

#include <algorithm>

namespace workbook {

namespace {

void checkPosition(int row, int column) {
    if (row < 1 || row > limits::maxRows || column < 1 || column > limits::maxColumns)
        throw WorkbookError("cell row " + std::to_string(row) + ", column " +
                            std::to_string(column) + " is outside the sheet");
}

} // namespace

Workbook::Workbook() = default;

void Workbook::set(int row, int column, CellValue value) {
    checkPosition(row, column);
    if (value.isEmpty()) {
        // Setting nothing clears the cell, so lastRow() only counts rows that hold something.
        const auto r = rows_.find(row);
        if (r == rows_.end())
            return;
        r->second.erase(column);
        if (r->second.empty())
            rows_.erase(r);
        return;
    }
    rows_[row][column] = std::move(value);
}

void Workbook::set(const std::string& a1, CellValue value) {
    int row = 0;
    int column = 0;
    parseAddress(a1, &row, &column);
    set(row, column, std::move(value));
}

CellValue Workbook::cell(int row, int column) const {
    const auto r = rows_.find(row);
    if (r == rows_.end())
        return {};
    const auto c = r->second.find(column);
    return c == r->second.end() ? CellValue() : c->second;
}

int Workbook::lastRow() const {
    return rows_.empty() ? 0 : rows_.rbegin()->first;
}

void Workbook::save(const Destination& to, const DocumentProperties& properties) const {
    int lastColumn = 0;
    for (const auto& entry : rows_)
        lastColumn = std::max(lastColumn, entry.second.rbegin()->first);
    StreamWriter writer(to, lastRow(), lastColumn);
    writer.setDocumentProperties(properties);
    for (const auto& [row, cells] : rows_)
        for (const auto& [column, value] : cells)
            writer.write(row, column, value);
    writer.finish();
}

} // namespace workbook
