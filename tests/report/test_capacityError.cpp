// The full capacity error's one sign convention and its guard.
#include "capacityError.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(CapacityError, PositiveWhenTheMcuClaimsMoreAndMissingWithoutAMeasuredCapacity) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double mcu_mAh, measured_mAh, error_pct; // NaN: no meaning
    };
    const Case cases[] = {
        {2100, 2000, 5.0}, {1900, 2000, -5.0}, {2000, 2000, 0.0},
        {2000, 0, nan},    {2000, -10, nan},   {2000, nan, nan},
    };
    for (const Case& c : cases) {
        const double e = report::fullCapacityError_pct(c.mcu_mAh, c.measured_mAh);
        if (std::isnan(c.error_pct))
            EXPECT_TRUE(std::isnan(e)) << c.mcu_mAh << " against " << c.measured_mAh << ": " << e;
        else
            EXPECT_DOUBLE_EQ(e, c.error_pct) << c.mcu_mAh << " against " << c.measured_mAh;
    }
}
