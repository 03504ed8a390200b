#include "cursorValues.h"


#include <algorithm>

namespace viewer {

std::optional<double> valueAt(const std::vector<double>& t, const std::vector<double>& y,
                              double at_ms) {
    if (t.empty() || at_ms < t.front() || at_ms > t.back())
        return std::nullopt;
    // The row at or before the time: what the instrument measured and held, never a value
    // between two rows that it did not measure.
    const std::size_t held = std::size_t(std::upper_bound(t.begin(), t.end(), at_ms) - t.begin()) - 1;
    return y[held];
}

CursorValues cursorValues(const Recording& recording, const ErrorTrack* errors, double time_ms) {
    CursorValues v;
    v.time_ms = time_ms;
    for (int s = 0; s < seriesCount; ++s)
        v.values[std::size_t(s)] =
            valueAt(recording.times(seriesInfos[std::size_t(s)].source), recording.values(s), time_ms);
    if (errors)
        v.socError_pp = errors->errorAt(time_ms);
    return v;
}

CursorDifference cursorDifference(const Recording& recording, CursorSums& sums, double a_ms,
                                  double b_ms) {
    sums.catchUp(recording);
    CursorDifference d;
    d.from_ms = a_ms;
    d.to_ms = b_ms;
    d.time_s = (b_ms - a_ms) / 1000.0;
    const auto& t = recording.times(Source::Sm);
    // The SMU's current is known from its first row on, and held after its last one only up
    // to that row: the rows do not say how long it flowed.
    const double lo = std::min(a_ms, b_ms), hi = std::max(a_ms, b_ms);
    if (!t.empty() && hi >= t.front() && lo <= t.back()) {
        const HeldSums held = sums.held(recording, std::max(lo, t.front()), std::min(hi, t.back()));
        const double sign = b_ms >= a_ms ? 1.0 : -1.0;
        d.charge_mAh = sign * held.charge_mAh;
        d.energy_mWh = sign * held.energy_mWh;
        d.skipped = held.skipped;
    }
    for (int s = 0; s < seriesCount; ++s)
        d.stats[std::size_t(s)] = sums.stats(recording, s, lo, hi);
    for (int f = 0; f < 3; ++f) {
        const int s = McuNomSoc + f;
        const auto at = valueAt(recording.times(Source::Mcu), recording.values(s), a_ms);
        const auto bt = valueAt(recording.times(Source::Mcu), recording.values(s), b_ms);
        if (at && bt)
            d.socChange_pp[std::size_t(f)] = *bt - *at;
    }
    return d;
}

double neighbourRow_ms(const Recording& recording, const std::array<bool, seriesCount>& shown,
                       double from_ms, int direction) {
    double best = from_ms;
    bool found = false;
    for (Source source : {Source::Sm, Source::Mcu}) {
        bool any = false;
        for (int s = 0; s < seriesCount; ++s)
            any = any || (shown[std::size_t(s)] && seriesInfos[std::size_t(s)].source == source);
        const auto& t = recording.times(source);
        if (!any || t.empty())
            continue;
        double candidate;
        if (direction > 0) {
            const auto it = std::upper_bound(t.begin(), t.end(), from_ms);
            if (it == t.end())
                continue;
            candidate = *it;
        } else {
            const auto it = std::lower_bound(t.begin(), t.end(), from_ms);
            if (it == t.begin())
                continue;
            candidate = *(it - 1);
        }
        if (!found || (direction > 0 ? candidate < best : candidate > best))
            best = candidate;
        found = true;
    }
    return best;
}

} // namespace viewer
