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
#include "rowSpacing.h"

namespace report {

constexpr double maxClockStepBack_s = 10.0;

struct TimeAxis {
    std::vector<double> sm_s;
    std::vector<double> mcu_s;
    Alignment alignment;
};

// Which of the three ways alignLogs takes for these logs. By the boot or the wall clock, a row's
// place is its own clock's time (clockTime) less the first SMU sample's, until a wall clock
// steps back (then the rows after the step are moved): a growing record can be placed row by
// row. Matching the currents' steps needs the whole record.
enum class AxisMethod : int { BootClock, WallClock, CurrentSteps };
AxisMethod axisMethod(const SmLog& sm, const McuLog& mcu);
// Sample k's time on the clock of `method` (BootClock or WallClock), seconds.
double clockTime(const SmLog& sm, std::size_t k, AxisMethod method);
double clockTime(const McuLog& mcu, std::size_t k, AxisMethod method);

// Throws RefusedError when the logs cannot be put on one axis.
TimeAxis alignLogs(const SmLog& sm, const McuLog& mcu, const Options& options);

// The height of a step of the SMU current that the alignment and the gate look for.
double stepThreshold_mA(const std::vector<SmSample>& samples);

} // namespace report
