#include "heldIntegral.h"

namespace report {

std::vector<double> heldIntegral_h(const std::vector<double>& time_s,
                                   const std::function<double(std::size_t)>& value,
                                   double start) {
    std::vector<double> at(time_s.size(), start);
    for (std::size_t k = 1; k < time_s.size(); ++k)
        at[k] = at[k - 1] + value(k - 1) * (time_s[k] - time_s[k - 1]) / 3600.0;
    return at;
}

} // namespace report
