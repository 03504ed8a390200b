#pragma once
// Checks a McuData workbook through openpyxl: the sheet, the 33 headings, and per data row
// the sequence number and the 32 values (integers, tenths in the scaled columns).
#include "mcuFrame.h"

#include <QString>
#include <vector>

namespace mcutest {

// The frames of the file, in order, as words (the tenths multiplied back by 10); fails the
// current test when the file does not have the McuData layout. `firstSequence` is the
// expected value of A2.
std::vector<mcu::FrameWords> readMcuLog(const QString& path, long firstSequence = 0);

} // namespace mcutest
