#pragma once
// The integral over time of a sampled quantity, each sample's value held until the next sample
// (the way the test steps set a level and then sample): the SMU's passed charge for the report
// and the viewer's step table, and the energy from its power. Pure C++, reentrant.
#include <cstddef>
#include <functional>
#include <vector>

namespace report {

// Cumulative, in value-hours (mA gives mAh, mW gives mWh): at[0] = start, at[k] start plus the
// integral from sample 0 to sample k. time_s ascending; value(k) the k-th sample's value. A
// growing record is carried on by giving its last sample as sample 0 and its total as start:
// the sums come out as they would over the whole record.
std::vector<double> heldIntegral_h(const std::vector<double>& time_s,
                                   const std::function<double(std::size_t)>& value,
                                   double start = 0);

} // namespace report
