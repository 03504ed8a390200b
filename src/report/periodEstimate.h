#pragma once
// The MCU frame period of a McuData workbook, which carries no clock: the period at which the
// MCU's current, laid back from the logs' common end, best matches the SMU's current.
#include <optional>
#include <vector>

namespace report {

struct PeriodEstimate {
    double period_s;
    double mismatch_mA; // mean |SMU current - MCU current| at that period
};

// smTime_s ascending (the SMU samples on the common axis), smCurrent_mA by sample,
// mcuCurrent_mA by frame (the last frame at smTime_s.back()). None when no period between
// minPeriod_s and maxPeriod_s matches the currents well (mean mismatch at most a tenth of the
// SMU's mean |current|).
std::optional<PeriodEstimate> estimateMcuPeriod(const std::vector<double>& smTime_s,
                                                const std::vector<double>& smCurrent_mA,
                                                const std::vector<double>& mcuCurrent_mA,
                                                double minPeriod_s = 0.002, double maxPeriod_s = 10.0);

} // namespace report
