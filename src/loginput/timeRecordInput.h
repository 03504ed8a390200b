#pragma once
// The clock of a log read from workbooks: each file's time record (its document properties,
// common/timeRecord.h) gives the boot-clock and wall-clock time of every row it holds, linear
// between the record's anchors. Pure C++, reentrant.
#include <cstdint>
#include <string>
#include <vector>

namespace loginput {

struct RowClocks {
    std::string bootId;          // the boot of boot_s; empty when the boot clock is not known
    std::vector<double> boot_s;  // every row's boot clock, when bootId is set
    std::vector<double> wall_s;  // every row's wall clock
};

// The rows' clocks of a log in `files` (a workbook and its parts) holding rowsInFile[k] data
// rows each. False, with *why, when a file has no usable record: the log is then read without a
// clock, as before time records existed.
bool readRowClocks(const std::vector<std::string>& files, const std::vector<std::int64_t>& rowsInFile,
                   RowClocks* clocks, std::string* why);

} // namespace loginput
