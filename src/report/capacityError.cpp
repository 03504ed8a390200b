#include "capacityError.h"

#include <limits>

namespace report {

double fullCapacityError_pct(double mcuFullCapacity_mAh, double measuredCapacity_mAh) {
    if (!(measuredCapacity_mAh > 0))
        return std::numeric_limits<double>::quiet_NaN();
    return (mcuFullCapacity_mAh - measuredCapacity_mAh) / measuredCapacity_mAh * 100.0;
}

} // namespace report
