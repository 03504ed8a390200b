// Tick values a reader takes in at a glance: a table of ranges and the ticks wanted.
#include "axisTicks.h"

#include <gtest/gtest.h>

using namespace report;

namespace {

struct Case {
    double lo, hi;
    int wanted;
    double offset_s; // time ticks only
    double first, step;
    int count;
};

void expectTicks(const Ticks& t, const Case& c) {
    EXPECT_DOUBLE_EQ(t.first, c.first) << c.lo << ".." << c.hi;
    EXPECT_DOUBLE_EQ(t.step, c.step) << c.lo << ".." << c.hi;
    EXPECT_EQ(t.count, c.count) << c.lo << ".." << c.hi;
}

} // namespace

TEST(AxisTicks, ValueTicksStepByOneTwoOrFiveTimesAPowerOfTen) {
    const Case cases[] = {
        {0, 100, 5, 0, 0, 20, 6},   // SOC
        {-10, 110, 5, 0, 0, 20, 6}, // the report's SOC panel: not 110, 86, 62
        {3697, 3702, 5, 0, 3697, 1, 6},
        {-4, 0, 7, 0, -4, 0.5, 9},
        {0, 0.83, 5, 0, 0, 0.2, 5}, // hours: not 0.83 h
        {2500, 4500, 4, 0, 2500, 500, 5},
        {0.001, 0.002, 4, 0, 0.001, 0.0002, 6},
        {-1234, 5678, 6, 0, -1000, 1000, 7},
    };
    for (const Case& c : cases)
        expectTicks(niceTicks(c.lo, c.hi, c.wanted), c);
    EXPECT_EQ(niceTicks(5, 5, 5).count, 0);
    double lo = 3697.3, hi = 3701.6;
    widenToTicks(&lo, &hi, 5);
    EXPECT_EQ(lo, 3697);
    EXPECT_EQ(hi, 3702);
}

TEST(AxisTicks, TimeTicksFallOnWholeSecondsMinutesHoursOrDaysOfTheLocalClock) {
    const double t = 54292; // 15:04:52
    const Case cases[] = {
        {t, t + 3600, 6, 0, 54600, 600, 6}, // whole ten minutes, not 15:04:52
        {0, 30, 5, 0, 0, 5, 7},
        {t, t + 20, 4, 0, 54295, 5, 4},
        {0, 0.5, 5, 0, 0, 0.1, 6}, // below a second: tenths
        {0, 6 * 86400.0, 6, 0, 0, 86400, 7},
        {0, 40 * 86400.0, 5, 0, 0, 10 * 86400.0, 5},
        {0, 7200, 2, 1800, 1800, 3600, 2},          // UTC+0:30: whole local hours
        {t, t + 4 * 3600, 4, 3600, 57600, 3600, 4}, // UTC+1: 17:00 local is 16:00 UTC
    };
    for (const Case& c : cases)
        expectTicks(timeTicks(c.lo, c.hi, c.wanted, c.offset_s), c);
}

// A label has the decimals of its tick: 0.25 apart reads -0.75, never -0.8.
TEST(AxisTicks, LabelDecimalsFollowTheStep) {
    const struct {
        double step;
        int decimals;
    } cases[] = {{1000, 0}, {1, 0}, {0.5, 1}, {0.25, 2}, {0.2, 1}, {0.05, 2}, {0.001, 3}, {2.5, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.decimals, report::tickDecimals(c.step)) << c.step;
}
