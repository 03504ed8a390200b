#include "logReadings.h"

#include "mcuDataColumns.h"
#include "smDataColumns.h"
#include "workbook.h"

#include <cmath>
#include <exception>

namespace conversion {

LogColumns logColumns(const std::string& path) {
    if (path.find("SmData") != std::string::npos)
        return {common::smVcellColumn, common::smIcellColumn};
    return {mcu::columnOf(mcu::word::vcell), mcu::columnOf(mcu::word::icell)};
}

namespace {

// Empty when the cell holds a finite number, else the status text that names its row.
std::string cellFault(const workbook::CellValue& cell, int row, const char* quantity) {
    if (cell.isEmpty())
        return "Row " + std::to_string(row) + ": " + quantity + " is empty!";
    if (!cell.isNumber() || !std::isfinite(cell.asNumber()))
        return "Row " + std::to_string(row) + ": " + quantity + " is not a number!";
    return {};
}

} // namespace

LoadedLog readingsFromSheet(const workbook::SheetData& sheet, LogColumns columns) {
    LoadedLog out;
    const int last = sheet.lastRow();
    if (last >= 2) {
        out.readings.vcell_mV.reserve(std::size_t(last - 1));
        out.readings.icell_mA.reserve(std::size_t(last - 1));
    }
    for (int row = 2; row <= last; ++row) {
        const workbook::CellValue v = sheet.cell(row, columns.vcell);
        const workbook::CellValue i = sheet.cell(row, columns.icell);
        std::string fault = cellFault(v, row, "voltage");
        if (fault.empty())
            fault = cellFault(i, row, "current");
        if (!fault.empty()) {
            out.status = LoadStatus::BadCell;
            out.badCellText = std::move(fault);
            out.readings = {};
            return out;
        }
        out.readings.vcell_mV.push_back(v.asNumber());
        out.readings.icell_mA.push_back(i.asNumber());
    }
    out.status = LoadStatus::Loaded;
    return out;
}

LoadedLog loadLog(const std::string& path) {
    const LogColumns columns = logColumns(path);
    try {
        const workbook::SheetData sheet =
            workbook::readSheet(path, common::smDataSheet, {columns.vcell, columns.icell});
        return readingsFromSheet(sheet, columns);
    } catch (const std::exception& e) { // WorkbookError, or memory for a huge sheet
        LoadedLog failed;
        failed.cause = e.what();
        return failed;
    }
}

} // namespace conversion
