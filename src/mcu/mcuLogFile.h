#pragma once
// Writes rows of a McuData log as a workbook file: one sheet "Sheet", the 33 headings as
// inline strings in row 1, then per frame its sequence number and its 32 values as numbers.
//
// The file carries the time record of its rows (timeRecord.h), the frame period included.
// Written through the one workbook writer (workbook::StreamWriter), numbers in their
// shortest exact form (95.5, -0.5, 100.0), and placed by common::placeNewFile: the first free
// name stem + ".xlsx", stem + "-2.xlsx", ..., never replacing a file, also one that appears
// while we write.
#include "mcuDataLog.h"

#include <cstddef>
#include <string>

namespace mcu {

// The most bytes one data row takes in the sheet: <row r="1048576"> and </row>, and 33 cells
// of at most <c r="AG1048576"><v>-3276.8</v></c> (a sequence number has at most 7 digits).
constexpr std::size_t maxSheetRowBytes = 23 + 33 * 36;

// Rows [first, end) of `log`, with sequence numbers first, first + 1, ... Returns the path
// written. Throws workbook::WorkbookError; no file is left then.
std::string writeMcuLogFile(const std::string& stem, const McuDataLog& log, std::size_t first,
                            std::size_t end);

// The digest of rows [first, end) for the time record (common::RowDigest over each row's 32
// words): what the file holds, so that a recovery knows a part it placed before.
std::string mcuRowDigest(const McuDataLog& log, std::size_t first, std::size_t end);

} // namespace mcu
