#include "changeTiming.h"

#include <algorithm>
#include <cmath>

namespace report {

ChangeLag changeLag(const std::vector<SmSample>& sm, const std::vector<double>& st, const std::vector<McuSample>& mcu,
                    const std::vector<double>& mt, double from_s, double to_s, double threshold_mA, double window_s) {
    std::vector<std::size_t> steps;
    for (std::size_t k = 1; k < sm.size(); ++k)
        if (std::fabs(sm[k].icell_mA - sm[k - 1].icell_mA) >= threshold_mA)
            steps.push_back(k);
    std::vector<double> lags;
    for (std::size_t n = 0; n < steps.size(); ++n) {
        const std::size_t k = steps[n];
        const double t = st[k];
        if (t < from_s || t > to_s)
            continue;
        // Another step near by: which of them the MCU's rows show is not known.
        if ((n > 0 && t - st[steps[n - 1]] < window_s) || (n + 1 < steps.size() && st[steps[n + 1]] - t < window_s))
            continue;
        const double before = sm[k - 1].icell_mA, after = sm[k].icell_mA;
        const auto lo = std::size_t(std::lower_bound(mt.begin(), mt.end(), t - window_s) - mt.begin());
        const auto hi = std::size_t(std::upper_bound(mt.begin(), mt.end(), t + window_s) - mt.begin());
        if (hi - lo < 2)
            continue;
        auto isNew = [&](std::size_t r) {
            return std::fabs(mcu[r].icell_mA - after) < std::fabs(mcu[r].icell_mA - before);
        };
        // The first row from which on every row of the window reads the new level.
        std::size_t first = hi;
        while (first > lo && isNew(first - 1))
            --first;
        if (first == hi || first == lo)
            continue;
        // The test steps switch right before a sample; the MCU's frames fall anywhere between
        // them, so its change lies between the rows around it.
        lags.push_back((mt[first - 1] + mt[first]) / 2 - t);
    }
    ChangeLag out;
    out.steps = int(lags.size());
    if (lags.empty())
        return out;
    for (double lag : lags)
        out.mean_s += lag;
    out.mean_s /= double(lags.size());
    for (double lag : lags)
        out.spread_s = std::max(out.spread_s, std::fabs(lag - out.mean_s));
    return out;
}

} // namespace report
