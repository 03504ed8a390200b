#pragma once
// A small finished record to compare with, as journals: 12 s of rest, a charge at 1000 mA and
// then at 4150 mV tapering to 90 mA up to its 20th sample, then a discharge; its full point is
// its 21st sample (index 20), 20 s
// after its first. Its McuData journal begins 5 s before it (frames of no test) and has
// frames 20.5 s and 21.5 s after its first sample.
#include "journalText.h"

#include <cstdint>
#include <string>

namespace viewer::test::compared {

const std::int64_t startMs = 1797000000000;
const double fullMs = double(startMs) + 20000;

inline double voltage(int i) {
    return i < 12 ? 3700 : i < 18 ? 4010 + 20 * (i - 12) : i < 20 ? 4150 : 3950 - i;
}
inline double current(int i) {
    return i < 12 ? -1 : i < 18 ? 1000 : i == 18 ? 400 : i == 19 ? 90 : -900;
}

// The record a compared one is drawn over (shown or followed): a charge at 1500 mA from
// 4000 mV, then at 4150 mV tapering to 100 mA up to its 30th sample, then a discharge at 1 A.
inline double shownVoltage(int i) {
    return i < 26 ? 4000 + 5 * i : i < 30 ? 4150 : 3900 - 10 * (i - 30);
}
inline double shownCurrent(int i) {
    static const double taper_mA[] = {800, 400, 200, 100};
    return i < 26 ? 1500 : i < 30 ? taper_mA[i - 26] : -1000;
}

// The first `samples` samples (40: through part of the discharge; 16: still charging).
inline void writeComparedJournals(const std::string& folder, std::string* sm, std::string* mcu,
                                  int samples = 40) {
    *sm = folder + "/2026-12-09-20-00-SmData.journal";
    *mcu = folder + "/2026-12-09-20-00-McuData.journal";
    std::string text =
        header("SmData", "2026-12-09-20-00-SmData") + stepLine(startMs, 4, 1, "rest 12 s");
    for (int i = 0; i < samples; ++i)
        text += sampleLine(startMs + i * 1000, 4, 1, i, std::to_string(int(voltage(i))),
                           std::to_string(int(current(i))));
    append(*sm, text);
    append(*mcu, header("McuData", "2026-12-09-20-00-McuData") +
                     frameLine(startMs - 5000, 3690, 0, 500, 500, 500) +
                     frameLine(startMs + 20500, 4105, -880, 990, 985, 987) +
                     frameLine(startMs + 21500, 4100, -890, 989, 984, 986));
}

} // namespace viewer::test::compared
