#pragma once
// Synthetic logs with a known gauge error: a cell charged at constant current, then at
// constant voltage with a tapering current, rested, discharged at constant current to its
// cut-off and rested again. The current is integrated on a fine grid (not the report's 1 s
// rule), the SMU samples it once a second and the MCU reports the reference SOC with an error
// set here (offset, gain, a jump), at its own frame period.
#include "gaugeReport.h"

#include <vector>

namespace reporttest {

struct GaugeError {
    double offset_pp = 0;
    double gain = 1;
    double jump_pp = 0;    // added from jumpAt_s on
    double jumpAt_s = -1;  // on the SMU's axis; < 0: no jump
};

struct Synthetic {
    report::SmLog sm;
    report::McuLog mcu;
    double capacity_mAh = 0; // charge passed from full to empty
    double fullTime_s = 0;   // the first sample after charging stopped
    double emptyTime_s = 0;
};

struct BenchShape {
    double capacity_mAh = 3000;
    double startSoc = 0.2;
    bool discharge = true;      // false: the record ends with the rest after the charge
    double mcuPeriod_s = 1.0;
    double mcuStart_s = -120;   // the MCU link opens before the test (SMU axis)
    double mcuEnd_s = 1e12;     // clipped to the SMU's end
    bool wallClock = false;     // journals: both logs on wall-clock seconds
    double wallClockOrigin_s = 1.8e9;
};

Synthetic makeSynthetic(const BenchShape& shape, const GaugeError& error);

} // namespace reporttest
