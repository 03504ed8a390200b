#include "compareRecord.h"

#include "socReference.h"
#include "journalParser.h"
#include "testLogs.h"
#include "workbookLogs.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

namespace viewer {
namespace {

bool isJournalName(const std::string& path) {
    const std::string suffix = ".journal";
    return path.size() >= suffix.size() &&
           path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

JournalContents readJournalLog(const std::string& path) {
    try {
        return journal::readJournal(path);
    } catch (const journal::JournalError& e) {
        throw LogError("cannot read " + path + ": " + e.what());
    }
}

void readJournals(const std::vector<std::string>& paths, CompareRecord& out) {
    std::unique_ptr<JournalContents> sm, mcu;
    for (const std::string& path : paths) {
        JournalContents c = readJournalLog(path);
        auto& slot = c.kind == journal::Kind::SmData ? sm : mcu;
        if (slot)
            throw LogError(path + ": a second " + journal::kindName(c.kind) + " log");
        slot = std::make_unique<JournalContents>(std::move(c));
        out.fileNames[std::size_t(&slot == &sm ? Source::Sm : Source::Mcu)] = fileName(path);
    }
    // Frames logged before the test began belong to no part of it.
    constexpr double always = std::numeric_limits<double>::infinity();
    double from = -always;
    if (sm && !std::isnan(firstRow_ms(*sm)))
        from = firstRow_ms(*sm);
    fillRecording(out.recording, sm.get(), mcu.get(), from, always);
}

} // namespace

CompareRecord readCompareRecord(const std::vector<std::string>& paths, double mcuFramePeriod_s) {
    if (paths.empty() || paths.size() > 2)
        throw LogError("give one or two logs to compare (an SmData and a McuData log)");
    const bool journals = isJournalName(paths.front());
    for (const std::string& p : paths)
        if (isJournalName(p) != journals)
            throw LogError("give both logs as workbooks or both as journals, not " +
                           fileName(paths.front()) + " with " + fileName(paths.back()));
    CompareRecord out;
    if (journals) {
        readJournals(paths, out);
    } else {
        // The kinds as the log input tells them, by the workbooks' headings.
        const std::vector<Source> kinds = loadWorkbookLogs(paths, out.recording, mcuFramePeriod_s);
        for (std::size_t k = 0; k < paths.size(); ++k) {
            const Source s = kinds[k];
            if (!out.fileNames[std::size_t(s)].empty())
                throw LogError(paths[k] + ": a second " + (s == Source::Sm ? "SmData" : "McuData") + " log");
            out.fileNames[std::size_t(s)] = fileName(paths[k]);
        }
    }
    if (out.recording.empty())
        throw LogError(fileName(paths.front()) +
                       (paths.size() > 1 ? " and its pair hold" : " holds") +
                       " no rows to compare");
    std::string why;
    out.full_ms = fullPointOf(out.recording, &why);
    if (!out.full_ms)
        out.noFull = why;
    return out;
}

std::optional<double> fullPointOf(const Recording& recording, std::string* why) {
    const auto& t = recording.times(Source::Sm);
    if (t.empty()) {
        *why = "no SmData samples";
        return {};
    }
    std::vector<report::SmSample> samples(t.size());
    const auto& v = recording.values(SmVoltage);
    const auto& i = recording.values(SmCurrent);
    for (std::size_t k = 0; k < t.size(); ++k)
        samples[k] = {t[k] / 1000.0, v[k], i[k]};
    const report::FullPoint full = report::firstFullPoint(samples);
    if (!full.sample) {
        *why = full.why;
        return {};
    }
    return t[*full.sample];
}

} // namespace viewer
