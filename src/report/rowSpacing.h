#pragma once
// The usual spacing of a log's rows, and what counts as a gap between them: one rule for the
// quality gate and the clock search. Pure C++, reentrant.
#include <vector>

namespace report {

// A gap: a spacing of rows above max(gapFloor_s, gapSpacings x the log's usual spacing).
constexpr double gapFloor_s = 10.0;
constexpr double gapSpacings = 5.0;

// The median of the positive spacings of ascending times; 0 when there are none.
double typicalSpacing(const std::vector<double>& t);

// The longest spacing that is not a gap, for a log whose usual spacing is `spacing`.
double gapLimit_s(double spacing);

} // namespace report
