#include "axisTicks.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {

Ticks ticksOf(double lo, double hi, double step, double offset) {
    Ticks t;
    t.step = step;
    t.first = std::ceil((lo + offset) / step - 1e-9) * step - offset;
    t.count = hi >= t.first ? int(std::floor((hi - t.first) / step + 1e-9)) + 1 : 0;
    return t;
}

} // namespace

Ticks niceTicks(double lo, double hi, int wanted) {
    if (!(hi > lo) || wanted < 1)
        return Ticks{lo, 1, 0};
    const double raw = (hi - lo) / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // The multiple nearest to the raw step: about `wanted` ticks, a few more or fewer.
    const double m = raw / power;
    const double step = (m < 1.5 ? 1 : m < 3 ? 2 : m < 7 ? 5 : 10) * power;
    return ticksOf(lo, hi, step, 0);
}

Ticks timeTicks(double lo_s, double hi_s, int wanted, double localOffset_s) {
    static const double steps_s[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                     600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    if (!(hi_s > lo_s) || wanted < 1)
        return Ticks{lo_s, 1, 0};
    const double raw = (hi_s - lo_s) / wanted;
    if (raw < 1) {
        // Below a second: decimal fractions of it.
        Ticks t = niceTicks(lo_s, hi_s, wanted);
        return ticksOf(lo_s, hi_s, t.step, 0);
    }
    for (double step : steps_s)
        if (step * 1.4 >= raw)
            return ticksOf(lo_s, hi_s, step, localOffset_s);
    // Days: 1, 2, 5, 10, ... of them.
    const Ticks days = niceTicks(lo_s / 86400, hi_s / 86400, wanted);
    return ticksOf(lo_s, hi_s, std::max(1.0, days.step) * 86400, localOffset_s);
}

void widenToTicks(double* lo, double* hi, int wanted) {
    const Ticks t = niceTicks(*lo, *hi, wanted);
    if (t.count == 0)
        return;
    *lo = std::floor(*lo / t.step + 1e-9) * t.step;
    *hi = std::ceil(*hi / t.step - 1e-9) * t.step;
}

int tickDecimals(double step) {
    // A step of 0.25 needs two decimals although its power of ten is 0.1.
    for (int d = 0; d < 6; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, scaled))
            return d;
    }
    return 6;
}

} // namespace report
