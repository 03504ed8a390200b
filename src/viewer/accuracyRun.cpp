#include "accuracyRun.h"

#include "gaugeReport.h"
#include "logInput.h"

namespace viewer {

AccuracyOutcome runAccuracyReport(const LoadedLogs& logs, std::optional<double> mcuFramePeriod_s) {
    const bool haveSm = logs.smJournal || !logs.smWorkbook.empty();
    const bool haveMcu = logs.mcuJournal || !logs.mcuWorkbook.empty();
    if (!haveSm || !haveMcu)
        return {false,
                std::string("The accuracy report needs an SmData and a McuData log; shown now: ") +
                    (haveSm ? "SmData" : "no SmData") + ", " +
                    (haveMcu ? "McuData" : "no McuData") + "."};
    try {
        const report::SmLog sm = logs.smJournal
                                     ? report::smLogFromJournal(*logs.smJournal, logs.smJournalName)
                                     : report::readSmLog(logs.smWorkbook);
        const report::McuLog mcu =
            logs.mcuJournal ? report::mcuLogFromJournal(*logs.mcuJournal, logs.mcuJournalName)
                            : report::readMcuLog(logs.mcuWorkbook);
        report::Options options;
        options.mcuPeriod_s = mcuFramePeriod_s;
        const report::Result result = report::analyze(sm, mcu, options);
        return {true, report::summaryText(result, sm, mcu)};
    } catch (const std::exception& e) {
        // A refusal (no full-to-empty discharge, logs that do not overlap) or a log that
        // cannot be read: the report's own words.
        return {false, std::string("No accuracy report: ") + e.what()};
    }
}

} // namespace viewer
