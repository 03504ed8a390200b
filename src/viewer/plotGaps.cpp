#include "plotGaps.h"

#include <algorithm>

namespace viewer {

namespace {

// The median of up to 257 spacings spread over the rows.
double rowPeriod(const std::vector<double>& x) {
    if (x.size() < 2)
        return 0;
    std::vector<double> d;
    const std::size_t n = x.size() - 1, samples = std::min<std::size_t>(n, 257);
    for (std::size_t k = 0; k < samples; ++k) {
        const std::size_t i = k * n / samples;
        d.push_back(x[i + 1] - x[i]);
    }
    std::nth_element(d.begin(), d.begin() + long(d.size() / 2), d.end());
    return d[d.size() / 2];
}

} // namespace

void PlotGaps::update(const std::vector<double>& x, std::uint64_t generation) {
    // The period is measured again when the rows have doubled: a log's first rows may be few.
    const bool stale = generation != generation_ || x.size() < seen_ ||
                       (x.size() >= 2 * periodFrom_ && x.size() >= 16);
    if (stale) {
        generation_ = generation;
        before_.clear();
        after_.clear();
        seen_ = 0;
        periodFrom_ = x.size();
        threshold_ = gapPeriods * rowPeriod(x);
    }
    if (!(threshold_ > 0)) {
        seen_ = x.size();
        return;
    }
    for (std::size_t i = std::max<std::size_t>(seen_, 1); i < x.size(); ++i)
        if (x[i] - x[i - 1] > threshold_) {
            before_.push_back(x[i - 1]);
            after_.push_back(x[i]);
        }
    seen_ = x.size();
}

std::vector<std::size_t> PlotGaps::breaks(const std::vector<PlotPoint>& points,
                                          std::size_t maxBreaks) const {
    std::vector<std::size_t> found;
    std::vector<double> width;
    for (std::size_t k = 1; k < points.size(); ++k) {
        if (!(points[k].x - points[k - 1].x > threshold_))
            continue;
        // A gap whose rows both lie within [points[k-1].x, points[k].x].
        const auto g = std::lower_bound(before_.begin(), before_.end(), points[k - 1].x);
        if (g != before_.end() && after_[std::size_t(g - before_.begin())] <= points[k].x) {
            found.push_back(k);
            width.push_back(points[k].x - points[k - 1].x);
        }
    }
    if (found.size() > maxBreaks) {
        std::vector<std::size_t> order(found.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::partial_sort(order.begin(), order.begin() + long(maxBreaks), order.end(),
                          [&width](std::size_t a, std::size_t b) { return width[a] > width[b]; });
        order.resize(maxBreaks);
        std::sort(order.begin(), order.end());
        std::vector<std::size_t> kept;
        for (std::size_t i : order)
            kept.push_back(found[i]);
        found.swap(kept);
    }
    return found;
}

} // namespace viewer
