#include "testLogs.h"

#include "logInput.h"

#include <cmath>

namespace viewer {

double firstRow_ms(const JournalContents& sm) {
    double first = NAN;
    if (!sm.steps.empty())
        first = double(sm.steps.front().wallClock_ms);
    if (!sm.smRows.empty() && !(first <= double(sm.smRows.front().wallClock_ms)))
        first = double(sm.smRows.front().wallClock_ms);
    return first;
}

namespace {

// The first row's two clocks: of an SmData journal its first step or sample, of a McuData
// journal its first frame; false when it has none with a boot clock.
bool firstClocks(const JournalContents& j, std::int64_t* wall_ms, std::int64_t* boot_ms) {
    if (j.version < 2 || j.bootId.empty())
        return false;
    if (j.kind == journal::Kind::McuData) {
        if (j.mcuRows.empty())
            return false;
        *wall_ms = j.mcuRows.front().wallClock_ms;
        *boot_ms = j.mcuRows.front().boottime_ms;
    } else if (!j.steps.empty()) {
        *wall_ms = j.steps.front().wallClock_ms;
        *boot_ms = j.steps.front().boottime_ms;
    } else if (!j.smRows.empty()) {
        *wall_ms = j.smRows.front().wallClock_ms;
        *boot_ms = j.smRows.front().boottime_ms;
    } else {
        return false;
    }
    return *boot_ms >= 0;
}

double drawnAt(const JournalClock& clock, std::int64_t wall_ms, std::int64_t boot_ms) {
    return clock.boot && boot_ms >= 0 ? double(boot_ms) + clock.offset_ms : double(wall_ms);
}

// A log's row k drawn on `clock`.
template <typename Log>
double drawnAtOf(const JournalClock& clock, const Log& log, std::size_t k) {
    if (log.timeBase == report::TimeBase::BootClock)
        return clock.boot ? log.samples[k].time_s * 1000.0 + clock.offset_ms : log.wallClock_s[k] * 1000.0;
    return log.samples[k].time_s * 1000.0;
}

} // namespace

double drawnAt(const JournalClock& clock, const report::McuLog& log, std::size_t k) {
    return drawnAtOf(clock, log, k);
}

double drawnAt(const JournalClock& clock, const journal::McuRow& row) {
    return drawnAt(clock, row.wallClock_ms, row.boottime_ms);
}

JournalContents mcuRowsBetween(const JournalContents& mcu, const JournalContents* sm, double from_ms, double to_ms) {
    const JournalClock clock = journalClock(mcu, sm);
    JournalContents out = mcu.headerOnly();
    for (const journal::McuRow& r : mcu.mcuRows) {
        const double at = drawnAt(clock, r);
        if (at >= from_ms && at < to_ms)
            out.mcuRows.push_back(r);
    }
    return out;
}

bool startedAfter(const JournalContents& a, const JournalContents& b) {
    std::int64_t wallA = 0, bootA = 0, wallB = 0, bootB = 0;
    if (a.bootId == b.bootId && firstClocks(a, &wallA, &bootA) && firstClocks(b, &wallB, &bootB))
        return bootA > bootB;
    const double startA = firstRow_ms(a), startB = firstRow_ms(b);
    if (std::isnan(startA) || std::isnan(startB))
        return std::isnan(startA) && !std::isnan(startB);
    return startA > startB;
}

double lastRow_ms(const JournalContents& sm) {
    const JournalClock clock = journalClock(sm, &sm);
    double last = NAN;
    const auto take = [&](std::int64_t wall, std::int64_t boot) {
        const double at = drawnAt(clock, wall, boot);
        if (!(last >= at))
            last = at;
    };
    if (!sm.steps.empty())
        take(sm.steps.back().wallClock_ms, sm.steps.back().boottime_ms);
    if (!sm.smRows.empty())
        take(sm.smRows.back().wallClock_ms, sm.smRows.back().boottime_ms);
    if (sm.end)
        take(sm.end->wallClock_ms, sm.end->boottime_ms);
    return last;
}

JournalClock journalClock(const JournalContents& journal, const JournalContents* sm) {
    JournalClock clock;
    std::int64_t wall = 0, boot = 0;
    const bool oneBoot = sm && sm->bootId == journal.bootId && firstClocks(*sm, &wall, &boot);
    if (oneBoot || firstClocks(journal, &wall, &boot)) {
        clock.boot = true;
        clock.offset_ms = double(wall - boot);
    }
    return clock;
}

void addSmRows(Recording& recording, const JournalContents& sm, const JournalClock& clock) {
    for (const auto& s : sm.steps)
        recording.addStep({drawnAt(clock, s.wallClock_ms, s.boottime_ms), s.testCase, s.step, s.description});
    if (sm.smRows.empty()) {
        if (sm.end)
            recording.setEnd({drawnAt(clock, sm.end->wallClock_ms, sm.end->boottime_ms), sm.end->how});
        return;
    }
    const report::SmLog log = loginput::smLogFromJournal(sm, sm.stem);
    for (std::size_t k = 0; k < log.samples.size(); ++k)
        recording.addSmSample(drawnAtOf(clock, log, k), log.samples[k].vcell_mV, log.samples[k].icell_mA);
    if (sm.end)
        recording.setEnd({drawnAt(clock, sm.end->wallClock_ms, sm.end->boottime_ms), sm.end->how});
}

void addMcuRows(Recording& recording, const JournalContents& mcu, const JournalClock& clock, double from_ms,
                double to_ms) {
    if (mcu.mcuRows.empty())
        return;
    const report::McuLog log = loginput::mcuLogFromJournal(mcu, mcu.stem);
    for (std::size_t k = 0; k < log.samples.size(); ++k) {
        const double at = drawnAt(clock, log, k);
        if (at < from_ms || at >= to_ms)
            continue;
        const report::McuSample& s = log.samples[k];
        recording.addMcuValues(at, {s.vcell_mV, s.icell_mA, s.soc_pct[0], s.soc_pct[1], s.soc_pct[2]});
    }
}

void fillRecording(Recording& recording, const JournalContents* sm, const JournalContents* mcu,
                   double mcuFrom_ms, double mcuTo_ms) {
    if (sm) {
        recording.reserve(Source::Sm, sm->smRows.size());
        addSmRows(recording, *sm, journalClock(*sm, sm));
    }
    if (mcu)
        addMcuRows(recording, *mcu, journalClock(*mcu, sm), mcuFrom_ms, mcuTo_ms);
}

} // namespace viewer
