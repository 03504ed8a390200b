#pragma once
// The one reader of finished logs: an SmData or a McuData log, each either a workbook (read
// through the workbook layer, with its "-part2", "-part3", ... files as common::logFiles lists
// them, from its first file or any part, on the clock of its files' time records) or a journal
// of either version. What a file is comes from its contents, never its name: a journal's
// header, or a workbook's heading row (the log tables in smDataColumns.h and mcuDataColumns.h).
// A McuData log's frames are placed by their Counter (report/framePlacement.h): copies dropped,
// frames out of order put back where they belong. Used by the report, the viewer, the BDF
// writer and the converter. Pure C++; every function is reentrant.
#include "gaugeReport.h"
#include "journalParser.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace workbook {
class SheetData;
}

namespace loginput {

// A file that cannot serve as the asked-for log; what() names the file and the cause.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class LogKind { SmData, McuData };
const char* kindName(LogKind kind); // "SmData", "McuData"

// A log read without being told its kind: sm or mcu holds it, as kind says.
struct FinishedLog {
    LogKind kind = LogKind::SmData;
    report::SmLog sm;
    report::McuLog mcu;
};

FinishedLog readLog(const std::string& path);
// As readLog, and throws InputError when the log is of the other kind.
report::SmLog readSmLog(const std::string& path);
report::McuLog readMcuLog(const std::string& path);

// The kind a workbook's heading row names (row 1 of a sheet read with at least columns A to
// C, or the McuData columns checked); false, with what its headings are not in *why, when
// they are neither log's.
bool kindOfHeadings(const workbook::SheetData& sheet, LogKind* kind, std::string* why);

// The journal's contents when `path` is a journal, none when it is a workbook; throws
// InputError when it is neither or cannot be read (for what only a journal holds: the steps).
std::optional<journal::JournalParser::Contents> journalOf(const std::string& path);

// One MCU frame's words (unscaled, as received) as the report's sample.
report::McuSample mcuSampleFromWords(double time_s, const std::array<std::int16_t, 32>& words);

// A journal already parsed (the viewer follows journals itself); throws InputError when the
// journal is of the other kind.
report::SmLog smLogFromJournal(const journal::JournalParser::Contents& journal, std::string source);
report::McuLog mcuLogFromJournal(const journal::JournalParser::Contents& journal, std::string source);

// Puts a McuData log's rows in their frames' order by the Counter and drops copies; the
// rows' times stay in the order logged (a frame taken out of order takes the time of the row
// it belongs at), and a log without a clock gets its frame numbers as times. Returns the
// number of copies dropped and of frames moved, in words ("" when none).
std::string placeFrames(report::McuLog& log);

} // namespace loginput
