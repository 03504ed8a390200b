#include "runFile.h"

#include "mcuDataColumns.h"
#include "workbook.h"

#include <cmath>

namespace mcu {

namespace {

constexpr int vcellColumn = columnOf(word::vcell);
constexpr int icellColumn = columnOf(word::icell);
constexpr int tcellColumn = columnOf(word::tcell);

std::int64_t wholeValue(const workbook::CellValue& cell, int row, int column, std::int64_t low,
                        std::int64_t high) {
    const std::string where = workbook::columnName(column) + std::to_string(row);
    std::int64_t value = 0;
    switch (cell.kind()) {
    case workbook::CellValue::Kind::Integer:
        value = cell.asInteger();
        break;
    case workbook::CellValue::Kind::Double: {
        const double d = cell.asNumber();
        // xlsx stores 25 and 25.0 alike; only a fractional part or a non-number is refused.
        if (!std::isfinite(d) || std::floor(d) != d)
            throw RunFileError(where + " is not a whole number");
        if (d < double(low) || d > double(high))
            throw RunFileError(where + " is out of range");
        value = std::int64_t(d);
        break;
    }
    case workbook::CellValue::Kind::Empty:
        throw RunFileError(where + " is empty");
    case workbook::CellValue::Kind::Text:
        throw RunFileError(where + " holds text");
    }
    if (value < low || value > high)
        throw RunFileError(where + " is out of range");
    return value;
}

} // namespace

std::vector<ReplayRecord> readRunFile(const std::string& path) {
    workbook::SheetData sheet;
    try {
        sheet = workbook::readSheet(path, mcuDataSheet, {vcellColumn, icellColumn, tcellColumn});
    } catch (const workbook::WorkbookError& e) {
        throw RunFileError(e.what());
    }
    std::vector<ReplayRecord> rows;
    if (sheet.lastRow() >= 2)
        rows.reserve(std::size_t(sheet.lastRow() - 1));
    for (int row = 2; row <= sheet.lastRow(); ++row) {
        ReplayRecord r;
        r.vcell_mV =
            std::int16_t(wholeValue(sheet.cell(row, vcellColumn), row, vcellColumn, -32768, 32767));
        r.icell_mA =
            std::int16_t(wholeValue(sheet.cell(row, icellColumn), row, icellColumn, -32768, 32767));
        r.tcell_C =
            std::int8_t(wholeValue(sheet.cell(row, tcellColumn), row, tcellColumn, -128, 127));
        rows.push_back(r);
    }
    return rows;
}

} // namespace mcu
