#pragma once
// The SmData log's table: its sheet "Sheet" holds in column A the time stamp (the log's sample
// count, seconds), in B the cell voltage and in C the current, under these headings. The one
// description of its columns, for its writer and every reader. Qt-free, header only.
#include <array>

namespace common {

constexpr const char* smDataSheet = "Sheet";
constexpr int smStampColumn = 1;
constexpr int smVcellColumn = 2;
constexpr int smIcellColumn = 3;
constexpr int smDataColumns = 3;
// The headings of columns A, B and C.
constexpr std::array<const char*, smDataColumns> smDataHeadings = {"Time stamp", "VCELL(mV)", "ICELL(mA)"};

} // namespace common
