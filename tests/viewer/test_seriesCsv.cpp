// The shown series as CSV, checked as a reader that takes columns as integers would: a Unix
// time on a multiple of 10^6 ms in plain digits, values with the digits they were given.
#include "seriesCsv.h"
#include "testState.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace viewer;

TEST(SeriesCsv, TimesAsIntegersAndValuesWithTheirDigits) {
    // 1799065000000 is a multiple of 10^6 ms, where the shortest text of a double has an exponent.
    constexpr double t = 1799065000000.0;
    Recording r;
    r.addSmSample(t - 1000, 3700.25, -0.001);
    r.addSmSample(t, 3700, 1000);
    r.addSmSample(t + 1000, 4200.125, 0.00012);
    std::array<bool, seriesCount> shown{};
    shown[SmVoltage] = shown[SmCurrent] = true;
    std::ostringstream out;
    EXPECT_EQ(writeSeriesCsv(r, shown, t - 1000, t + 1000, out), 3u);
    const std::string at = localTimeText(t);
    const std::string expected = "Time,Unix time (ms),SMU VCELL(mV),SMU ICELL(mA)\n" +
                                 localTimeText(t - 1000) + ".000,1799064999000,3700.25,-0.001\n" +
                                 at + ".000,1799065000000,3700,1000\n" +
                                 localTimeText(t + 1000) + ".000,1799065001000,4200.125,0.00012\n";
    EXPECT_EQ(out.str(), expected);
}
