#include "accuracyRun.h"

#include "atOnce.h"
#include "logInput.h"

namespace viewer {
namespace {

// Ends a run whose owner has gone; never shown.
struct Stopped {};

} // namespace

AccuracyReport runAccuracyReport(const LoadedLogs& logs, std::optional<double> mcuFramePeriod_s,
                                 const std::function<bool()>& stopRequested) {
    const bool haveSm = logs.smJournal || !logs.smWorkbook.empty();
    const bool haveMcu = logs.mcuJournal || !logs.mcuWorkbook.empty();
    if (!haveSm || !haveMcu)
        return {false,
                std::string("The accuracy report needs an SmData and a McuData log; shown now: ") +
                    (haveSm ? "SmData" : "no SmData") + ", " +
                    (haveMcu ? "McuData" : "no McuData") + ".",
                {}};
    const auto stage = [&stopRequested] {
        if (stopRequested && stopRequested())
            throw Stopped{};
    };
    try {
        stage();
        // Both logs are read at once, each with its own reader threads.
        report::SmLog sm;
        report::McuLog mcu;
        common::runAtOnce(
            {[&] {
                 sm = logs.smJournal ? loginput::smLogFromJournal(*logs.smJournal, logs.smJournalName)
                                     : loginput::readSmLog(logs.smWorkbook);
             },
             [&] {
                 mcu = logs.mcuJournal
                           ? loginput::mcuLogFromJournal(*logs.mcuJournal, logs.mcuJournalName)
                           : loginput::readMcuLog(logs.mcuWorkbook);
             }});
        stage();
        report::Options options;
        options.mcuPeriod_s = mcuFramePeriod_s;
        report::Result result = report::analyze(sm, mcu, options);
        stage();
        std::string text = report::summaryText(result, sm, mcu);
        return {true, std::move(text), std::move(result)};
    } catch (const Stopped&) {
        return {false, "Stopped.", {}};
    } catch (const std::exception& e) {
        // A refusal (no full-to-empty discharge, logs that do not overlap) or a log that
        // cannot be read: the report's own words.
        return {false, std::string("No accuracy report: ") + e.what(), {}};
    }
}

} // namespace viewer
