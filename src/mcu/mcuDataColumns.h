#pragma once
// The McuData log's table: its sheet "Sheet" holds in column A the row's sequence number under
// "TimeStamp", then one column per frame word (B the Counter ... AG CusData5) under the word's
// name. The one description of its columns, for its writer and every reader. Qt-free.
#include "mcuFrame.h"

namespace mcu {

constexpr const char* mcuDataSheet = "Sheet";
constexpr int sequenceColumn = 1;
constexpr const char* sequenceHeading = "TimeStamp";
constexpr int mcuDataColumns = 1 + frameWords;

// The 1-based column of a frame word.
constexpr int columnOf(std::size_t frameWord) { return int(frameWord) + 2; }

} // namespace mcu
