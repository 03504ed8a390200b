#pragma once
// The integral over time of a sampled quantity, each sample's value held until the next sample
// (the way the test steps set a level and then sample): the SMU's passed charge for the report
// and the viewer's step table, and the energy from its power. Pure C++, reentrant.
#include <cstddef>
#include <functional>
#include <vector>

namespace report {

// Cumulative, in value-hours (mA gives mAh, mW gives mWh): at[0] = 0, at[k] the integral from
// sample 0 to sample k. time_s ascending; value(k) the k-th sample's value.
std::vector<double> heldIntegral_h(const std::vector<double>& time_s,
                                   const std::function<double(std::size_t)>& value);

} // namespace report
