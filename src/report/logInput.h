#pragma once
// Reads the report's two inputs: an SmData and a McuData log, each either a workbook (read
// through the workbook layer, with its "-part2", "-part3", ... files as common::logFiles lists
// them, from its first file or any part) or a journal
// (wall-clock times). What a file is comes from its first bytes, not its name.
// Pure C++; every function is reentrant.
#include "gaugeReport.h"
#include "journalParser.h"

#include <stdexcept>
#include <string>

namespace report {

// A file that cannot serve as the asked-for log; what() names the file and the cause.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

SmLog readSmLog(const std::string& path);
McuLog readMcuLog(const std::string& path);

// One MCU frame's words (unscaled, as received) as the report's sample.
McuSample mcuSampleFromWords(double time_s, const std::array<std::int16_t, 32>& words);

// A journal already parsed (the viewer follows journals itself); throws InputError when the
// journal is of the other kind.
SmLog smLogFromJournal(const journal::JournalParser::Contents& journal, std::string source);
McuLog mcuLogFromJournal(const journal::JournalParser::Contents& journal, std::string source);

} // namespace report
