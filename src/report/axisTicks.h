#pragma once
// Tick values that a reader takes in at a glance: steps of 1, 2 or 5 times a power of ten on a
// value axis; on a time axis whole seconds, minutes, hours or days (1, 2, 5, 10, 15, 30 s and
// min; 1, 2, 3, 6, 12 h; 1, 2, 5, 10 ... d), counted on the local clock. Used by the viewer's
// chart and the report's plot. Pure C++, reentrant.

namespace report {

struct Ticks {
    double first = 0; // the smallest tick at or above the range's low end
    double step = 1;
    int count = 0; // ticks within the range, first included
    double at(int k) const { return first + step * k; }
};

// About `wanted` ticks over [lo, hi]: the step of 1, 2 or 5 times a power of ten nearest to
// (hi - lo) / wanted.
Ticks niceTicks(double lo, double hi, int wanted);

// Ticks over [lo_s, hi_s] in seconds; a tick lies where (t + localOffset_s) is a whole multiple
// of the step, so that 15:05 falls on a tick in local time.
Ticks timeTicks(double lo_s, double hi_s, int wanted, double localOffset_s = 0);

// The range widened to whole steps of the ticks it gets: [floor(lo / step), ceil(hi / step)].
void widenToTicks(double* lo, double* hi, int wanted);

// The decimals a tick label needs at this step: 0 for whole steps, 2 for 0.25 or 0.05.
int tickDecimals(double step);

} // namespace report
