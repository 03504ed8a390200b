#pragma once
// The voltage and current readings of a recorded SmData or McuData log, as both conversions
// read them.
#include <string>
#include <vector>

namespace workbook {
class SheetData;
}

namespace conversion {

// One entry per data row in row order (index 0 for sheet row 2), the cells' values as the
// workbook gives them: whole numbers in an McuData log, one decimal in an SmData log.
struct LogReadings {
    std::vector<double> vcell_mV;
    std::vector<double> icell_mA;
};

// 1-based sheet columns of the two readings.
struct LogColumns {
    int vcell;
    int icell;
};

// The kind of log is told by the path alone: "SmData" anywhere in it means an SmData log
// (columns 2 and 3), any other path an McuData log (columns 3 and 4).
LogColumns logColumns(const std::string& path);

enum class LoadStatus {
    Loaded,
    Unreadable, // the file cannot be opened, is no workbook, or has no sheet "Sheet"
    BadCell,    // a data row whose voltage or current is empty or not a number
};

struct LoadedLog {
    LoadStatus status = LoadStatus::Unreadable;
    std::string badCellText; // names the row, for the status log; only with BadCell
    std::string cause;       // what the reader said; only with Unreadable
    LogReadings readings;    // complete only when Loaded
};

// Takes the readings of sheet rows 2 to the last row from the given columns.
LoadedLog readingsFromSheet(const workbook::SheetData& sheet, LogColumns columns);

// Reads the worksheet "Sheet" of the workbook at path with the columns of its kind.
LoadedLog loadLog(const std::string& path);

} // namespace conversion
