#pragma once
// Which values in a record are readings. A source-measure unit answers about 9.91e37 when a
// reading is out of its range, and a log may hold NaN or infinity where nothing was measured:
// such a value is drawn as a marked gap, named "overrange" in the readout and never summed
// into a charge, an energy or a statistic. Pure.
#include <cmath>

namespace viewer {

// Any value at or above this size is the instrument's overrange answer, not a reading: no cell
// or gauge in this tool comes within thirty orders of magnitude of it.
constexpr double overrangeFrom = 1e37;

inline bool isMeasured(double value) {
    return std::isfinite(value) && std::fabs(value) < overrangeFrom;
}

} // namespace viewer
