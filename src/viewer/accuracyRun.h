#pragma once
// Runs the gauge accuracy report (library src/report) on the logs the viewer shows: the
// followed journals as parsed so far, or the workbooks opened. Qt-free; called from the GUI
// thread when the operator asks for it.
#include "journalParser.h"

#include <optional>
#include <string>

namespace viewer {

// The viewer's logs, as the report takes them: for each kind a journal's parsed contents
// (with its file name) or a workbook path; neither when the viewer shows none of that kind.
struct LoadedLogs {
    const journal::JournalParser::Contents* smJournal = nullptr;
    std::string smJournalName;
    const journal::JournalParser::Contents* mcuJournal = nullptr;
    std::string mcuJournalName;
    std::string smWorkbook;
    std::string mcuWorkbook;
};

struct AccuracyOutcome {
    bool made = false; // false: text says why there is no report
    std::string text;
};

// mcuFramePeriod_s: the period of McuData workbook rows when the operator gave one; the
// report assumes 1 s otherwise and says so.
AccuracyOutcome runAccuracyReport(const LoadedLogs& logs, std::optional<double> mcuFramePeriod_s);

} // namespace viewer
