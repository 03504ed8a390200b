#pragma once
// The report's common time axis: seconds from the first SMU sample, for every SMU sample and
// every MCU row. Chosen in this order:
//   - both logs on the boot clock of one boot: the boot clock (a wall-clock step or a suspend
//     cannot bend it);
//   - both with wall-clock times: the wall clock, a backward step of up to maxClockStepBack_s
//     corrected (an NTP correction during a long test); a larger one refuses;
//   - otherwise (a workbook without its time record): the MCU's rows placed by their Counter
//     (lost frames keep their places), and laid on the SMU's axis where the two currents'
//     steps coincide, at a given or found frame period.
// Pure C++, reentrant.
#include "gaugeReport.h"

namespace report {

constexpr double maxClockStepBack_s = 10.0;

struct TimeAxis {
    std::vector<double> sm_s;
    std::vector<double> mcu_s;
    Alignment alignment;
};

// Throws RefusedError when the logs cannot be put on one axis.
TimeAxis alignLogs(const SmLog& sm, const McuLog& mcu, const Options& options);

// The height of a step of the SMU current that the alignment and the gate look for.
double stepThreshold_mA(const std::vector<SmSample>& samples);

// The median of the positive spacings of ascending times; 0 when there are none.
double typicalSpacing(const std::vector<double>& t);

} // namespace report
