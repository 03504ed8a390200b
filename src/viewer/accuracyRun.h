#pragma once
// Runs the gauge accuracy report (library src/report) on the logs the viewer shows: copies of
// the followed journals as parsed so far, or the workbooks opened. Qt-free; runs in the
// viewer's report thread (accuracyJob.h), on inputs that no other thread changes.
#include "gaugeReport.h"
#include "journalParser.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace viewer {

// The viewer's logs, as the report takes them: for each kind a journal's contents (a copy
// taken in the GUI thread, never changed afterwards, so any thread may read it) with its
// file name, or a workbook path; neither when the viewer shows none of that kind.
struct LoadedLogs {
    std::shared_ptr<const journal::JournalParser::Contents> smJournal;
    std::string smJournalName;
    std::shared_ptr<const journal::JournalParser::Contents> mcuJournal;
    std::string mcuJournalName;
    std::string smWorkbook;
    std::string mcuWorkbook;
};

struct AccuracyReport {
    bool made = false; // false: text says why there is no report
    std::string text;
    std::optional<report::Result> result; // when made
};

// mcuFramePeriod_s: the period of McuData workbook rows when the operator gave one; the
// report assumes 1 s otherwise and says so. stopRequested, when given, is asked between the
// report's stages (reading each log, the analysis, the text); once it answers true the run
// ends there, with no report.
AccuracyReport runAccuracyReport(const LoadedLogs& logs, std::optional<double> mcuFramePeriod_s,
                                 const std::function<bool()>& stopRequested = {});

} // namespace viewer
