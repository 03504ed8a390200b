#include "periodEstimate.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// SMU samples taken for the match: evenly spread, enough to see every step of a test.
constexpr std::size_t matchSamples = 6000;

// Mean |SMU current - MCU current| over the chosen SMU samples for frame period p. A sample
// before the MCU's first frame counts with its whole current: a period that leaves the test
// uncovered matches nothing there (this keeps a tiny period, which packs every frame into the
// last rest, from looking good).
double mismatch(const std::vector<std::size_t>& picks, const std::vector<double>& t, const std::vector<double>& i,
                const std::vector<double>& m, double p) {
    const double end = t.back();
    const double last = double(m.size() - 1);
    double sum = 0;
    for (std::size_t k : picks) {
        const double back = (end - t[k]) / p; // frames before the last one
        if (back > last) {
            sum += std::fabs(i[k]);
            continue;
        }
        const double pos = last - back;
        const std::size_t a = std::size_t(pos);
        const double mcu = a + 1 < m.size() ? m[a] + (pos - double(a)) * (m[a + 1] - m[a]) : m[a];
        sum += std::fabs(i[k] - mcu);
    }
    return sum / double(picks.size());
}

} // namespace

std::optional<PeriodEstimate> estimateMcuPeriod(const std::vector<double>& t, const std::vector<double>& i,
                                                const std::vector<double>& m, double minPeriod_s,
                                                double maxPeriod_s) {
    if (t.size() < 10 || m.size() < 10)
        return std::nullopt;
    std::vector<std::size_t> picks;
    const std::size_t n = std::min(matchSamples, t.size());
    for (std::size_t k = 0; k < n; ++k)
        picks.push_back(k * (t.size() - 1) / (n - 1));
    double scale = 0;
    for (std::size_t k : picks)
        scale += std::fabs(i[k]);
    scale /= double(picks.size());
    if (!(scale > 0))
        return std::nullopt;

    // A log-spaced grid, 0.5 % apart, then golden-section search around the best point.
    const double ratio = 1.005;
    double best = minPeriod_s, bestCost = mismatch(picks, t, i, m, best);
    for (double p = minPeriod_s * ratio; p <= maxPeriod_s; p *= ratio) {
        const double c = mismatch(picks, t, i, m, p);
        if (c < bestCost) {
            bestCost = c;
            best = p;
        }
    }
    double lo = best / ratio, hi = best * ratio;
    const double g = (std::sqrt(5.0) - 1) / 2;
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double c1 = mismatch(picks, t, i, m, x1), c2 = mismatch(picks, t, i, m, x2);
    for (int step = 0; step < 60 && hi - lo > 1e-9 * best; ++step) {
        if (c1 <= c2) {
            hi = x2;
            x2 = x1;
            c2 = c1;
            x1 = hi - g * (hi - lo);
            c1 = mismatch(picks, t, i, m, x1);
        } else {
            lo = x1;
            x1 = x2;
            c1 = c2;
            x2 = lo + g * (hi - lo);
            c2 = mismatch(picks, t, i, m, x2);
        }
    }
    const double refined = c1 <= c2 ? x1 : x2;
    const double refinedCost = std::min(c1, c2);
    if (refinedCost < bestCost) {
        best = refined;
        bestCost = refinedCost;
    }
    if (bestCost > 0.1 * scale)
        return std::nullopt;
    return PeriodEstimate{best, bestCost};
}

} // namespace report
