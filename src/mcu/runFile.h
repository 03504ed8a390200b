#pragma once
// Reading a run file for the replay: a McuData log whose columns 3 ("VCELL(mV)"),
// 4 ("ICELL(mA)") and 7 ("TCELL(C)") become one replay record per row, from row 2 to the
// sheet's last row. The whole file is checked before anything is sent: a value that is not a
// whole number, an empty cell, text, or a value outside the record's 16-bit or 8-bit field
// makes the load fail.
#include "replayRecord.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace mcu {

class RunFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws RunFileError (unreadable file, no sheet "Sheet", a value that does not fit); the
// message names the row and column.
std::vector<ReplayRecord> readRunFile(const std::string& path);

} // namespace mcu
