#pragma once
// The battery run file: the recorded current and voltage readings as pairs of a C array for
// the gauge firmware's flash, their charge totals, and the same pairs as a workbook.
#include "cellGrid.h"
#include "conversionSettings.h"
#include "logReadings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace conversion {

// One written data row, both readings rounded to whole numbers (ties to even).
struct RunPair {
    std::int64_t icell_mA;
    std::int64_t vcell_mV;
};

struct RunFile {
    std::vector<RunPair> pairs;
    // Sums of the written currents as read (not rounded), each weighted by compress: mA*s.
    double sumCHG = 0.0;
    double sumDHG = 0.0;
};

// Keeps data row 1 and every compressFactor-th row after it (row 0 is never written);
// compressFactor 1 keeps rows 1 to N - 1.
RunFile buildRunFile(const LogReadings& log, int compressFactor = compress);

// The C text: include line, DATA_RUN_FILE with the number of pairs, the array, "};" with no
// line end after it.
std::string runFileText(const std::vector<RunPair>& pairs);

// "SumDHG = -3100.4, SumCHG = 0.0": the totals in mAh, one decimal.
std::string totalsText(const RunFile& runFile);

// The run file workbook's cells: headings "Icell_mA" and "Vcell_mV", one row per pair.
CellGrid runFileSheet(const std::vector<RunPair>& pairs);

} // namespace conversion
