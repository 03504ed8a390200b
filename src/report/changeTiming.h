#pragma once
// When the MCU's current changes against the SMU's: at each step of the SMU's current, where
// the MCU's rows pass from the old level to the new. Logs of one cell on a right alignment
// change together (within the MCU's frame period); another cell on the same plan started a
// little later, or a clock set a few seconds wrong, changes late or early at every step, which
// a mean over hours of flat current does not show. Pure C++, reentrant.
#include "gaugeReport.h"

namespace report {

struct ChangeLag {
    int steps = 0;       // SMU steps the MCU's rows show clearly on both sides
    // Mean of (MCU change - SMU step), seconds: the SMU's at its later sample, the MCU's between
    // its rows around it; > 0: the MCU's is later.
    double mean_s = 0;
    double spread_s = 0; // the largest |lag - mean|
};

// Over the SMU steps (at least threshold_mA high) at times in [from_s, to_s], each at least
// window_s from any other step; the MCU's change is looked for within window_s of each.
ChangeLag changeLag(const std::vector<SmSample>& sm, const std::vector<double>& smTime_s,
                    const std::vector<McuSample>& mcu, const std::vector<double>& mcuTime_s, double from_s,
                    double to_s, double threshold_mA, double window_s);

} // namespace report
