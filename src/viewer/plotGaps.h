#pragma once
// Where a series' line is broken: between two rows further apart than gapPeriods of the log's
// own row period (the median spacing of its rows), so that a pause of the link or a dead
// program is not drawn as a straight line across. Kept up to date as rows arrive, each row
// looked at once. Qt-free; the chart's, in the GUI thread.
#include "decimation.h"

#include <cstdint>
#include <vector>

namespace viewer {

constexpr double gapPeriods = 5;

class PlotGaps {
public:
    // Catches up with `x` (ascending times of one source); starts over for a new generation or
    // when the row period has changed much since the gaps were found.
    void update(const std::vector<double>& x, std::uint64_t generation);
    // Times of the rows before and after each gap, ascending.
    const std::vector<double>& before() const { return before_; }
    const std::vector<double>& after() const { return after_; }
    double threshold() const { return threshold_; }

    // Indices k of `points` (ascending x) where a new line begins: a gap lies between points[k-1]
    // and points[k]. At most maxBreaks, the widest kept.
    std::vector<std::size_t> breaks(const std::vector<PlotPoint>& points,
                                    std::size_t maxBreaks) const;

private:
    std::vector<double> before_, after_;
    std::size_t seen_ = 0;
    std::uint64_t generation_ = ~std::uint64_t(0);
    double threshold_ = 0;
    std::size_t periodFrom_ = 0; // rows the period was measured on
};

} // namespace viewer
