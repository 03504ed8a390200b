#pragma once
// The inputs of the report's whole-process benchmark: six days of a cycling test at 1 Hz
// (518,400 SmData samples) and its last hour of MCU frames at the full line rate (628,200
// frames), each log written both as a journal (journal::JournalWriter, on a synthetic wall
// clock) and as workbooks (the SmData workbook writer, mcu::McuDataLog with its part), as the
// program leaves them. The cell is the SMU simulator's model, stepped once a second; the MCU
// reports its SOC with an error of +1.5 pp and a gain of 0.98.
//
// Single-threaded; each call writes its own files.
#include <cstddef>
#include <string>

namespace bench {

enum class ReportRecord {
    // Full cycles throughout: charge at 1860 mA and 4.2 V to 62 mA, rest 2 h, discharge at
    // 930 mA to 3.0 V, rest 2 h. The first full-to-empty discharge is on the first day, long
    // before the MCU's hour, so the report refuses.
    Cycling,
    // Shallow cycles (charge to 4.0 V, discharge to 3.5 V: no full, no empty), then a full
    // charge that ends five minutes into the MCU's hour and a 1.5 C discharge to 3.0 V
    // within it: the report's whole analysis runs.
    DischargeInLastHour,
    // The same record with the MCU logged on a second PC: its logs are on another boot and
    // its wall clock stands reportBenchOtherPcOffset_s off, so the report sets the clocks by
    // the current (clockSearch.h) before the analysis.
    DischargeInLastHourTwoPcs,
};

constexpr double reportBenchOtherPcOffset_s = -61.3;

struct ReportLogFiles {
    std::string smJournal, mcuJournal;   // <name>-SmData.journal, <name>-McuData.journal
    std::string smWorkbook, mcuWorkbook; // <name>-SmData.xlsx, <name>-McuData.xlsx (+ -part2)
    std::size_t smSamples = 0;
    std::size_t mcuFrames = 0;
};

constexpr std::size_t reportBenchSmSamples = 6 * 86400;
constexpr double reportBenchMcuRate_Hz = 174.5; // 115200 baud, 66 bytes a frame
constexpr double reportBenchMcuSpan_s = 3600;

// Writes the four files of `record` into `folder` (which must exist), named after `name`.
// Throws what the writers throw.
ReportLogFiles writeReportLogs(const std::string& folder, const std::string& name, ReportRecord record);

} // namespace bench
