#include "testLogs.h"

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

JournalContents mcuRowsBetween(const JournalContents& mcu, double from_ms, double to_ms) {
    JournalContents out = mcu.headerOnly();
    for (const journal::McuRow& r : mcu.mcuRows)
        if (double(r.wallClock_ms) >= from_ms && double(r.wallClock_ms) < to_ms)
            out.mcuRows.push_back(r);
    return out;
}

void fillRecording(Recording& recording, const JournalContents* sm, const JournalContents* mcu,
                   double mcuFrom_ms, double mcuTo_ms) {
    if (sm) {
        recording.reserve(Source::Sm, sm->smRows.size());
        for (const auto& s : sm->steps)
            recording.addStep({double(s.wallClock_ms), s.testCase, s.step, s.description});
        for (const auto& r : sm->smRows)
            recording.addSmSample(double(r.wallClock_ms), r.vcell_mV, r.icell_mA);
        if (sm->end)
            recording.setEnd({double(sm->end->wallClock_ms), sm->end->how});
    }
    if (mcu)
        for (const auto& r : mcu->mcuRows)
            if (double(r.wallClock_ms) >= mcuFrom_ms && double(r.wallClock_ms) < mcuTo_ms)
                recording.addMcuFrame(double(r.wallClock_ms), r.words);
}

} // namespace viewer
