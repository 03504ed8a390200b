#include "cursorSums.h"

#include "measuredValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace viewer {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Rows a block of level k covers: 16^(k+1); level -1 is a single row.
std::size_t levelRows(int level) {
    std::size_t rows = 1;
    for (int k = -1; k < level; ++k)
        rows *= CursorSums::blockRows;
    return rows;
}

} // namespace

void CursorSums::catchUp(const Recording& recording) {
    for (Source source : {Source::Sm, Source::Mcu}) {
        const std::uint64_t g = recording.generation(source);
        if (generation_[std::size_t(source)] == g)
            continue;
        generation_[std::size_t(source)] = g;
        for (int s = 0; s < seriesCount; ++s)
            if (seriesInfos[std::size_t(s)].source == source)
                series_[std::size_t(s)] = {};
        if (source == Source::Sm) {
            heldBefore_.clear();
            heldPieces_ = 0;
        }
    }
    for (int s = 0; s < seriesCount; ++s)
        catchUpSeries(recording.values(s), series_[std::size_t(s)]);
    catchUpHeld(recording);
}

void CursorSums::catchUpSeries(const std::vector<double>& y, SeriesSums& s) {
    if (s.before.empty())
        s.before.push_back({});
    if (s.levels.empty())
        s.levels.emplace_back();
    s.rows = y.size();
    while ((s.levels[0].size() + 1) * blockRows <= y.size()) {
        const std::size_t first = s.levels[0].size() * blockRows;
        Block b{inf, -inf};
        Totals t = s.before.back();
        for (std::size_t k = first; k < first + blockRows; ++k)
            if (isMeasured(y[k])) {
                b.min = std::min(b.min, y[k]);
                b.max = std::max(b.max, y[k]);
                t.readings += 1;
                t.sum += y[k];
                t.squares += y[k] * y[k];
            }
        s.levels[0].push_back(b);
        s.before.push_back(t);
    }
    for (std::size_t k = 1; s.levels[k - 1].size() >= blockRows; ++k) {
        if (s.levels.size() == k)
            s.levels.emplace_back();
        const std::vector<Block>& below = s.levels[k - 1];
        std::vector<Block>& level = s.levels[k];
        while ((level.size() + 1) * blockRows <= below.size()) {
            Block b{inf, -inf};
            for (std::size_t n = level.size() * blockRows; n < (level.size() + 1) * blockRows; ++n) {
                b.min = std::min(b.min, below[n].min);
                b.max = std::max(b.max, below[n].max);
            }
            level.push_back(b);
        }
    }
}

void CursorSums::catchUpHeld(const Recording& recording) {
    const auto& t = recording.times(Source::Sm);
    const auto& v = recording.values(SmVoltage);
    const auto& i = recording.values(SmCurrent);
    if (heldBefore_.empty())
        heldBefore_.push_back({});
    heldPieces_ = t.empty() ? 0 : t.size() - 1;
    while ((heldBefore_.size()) * blockRows <= heldPieces_) {
        HeldTotals h = heldBefore_.back();
        const std::size_t first = (heldBefore_.size() - 1) * blockRows;
        for (std::size_t k = first; k < first + blockRows; ++k) {
            const double dt = t[k + 1] - t[k];
            const bool current = isMeasured(i[k]), voltage = isMeasured(v[k]);
            h.charge += current ? i[k] * dt : 0.0;
            h.energy += current && voltage ? v[k] * i[k] / 1000.0 * dt : 0.0;
            h.skipped += !(current && voltage);
        }
        heldBefore_.push_back(h);
    }
}

CursorSums::Block CursorSums::extremes(const std::vector<double>& y, const SeriesSums& s,
                                       std::size_t first, std::size_t end) const {
    Block r{inf, -inf};
    int level = -1;
    std::size_t i = first;
    while (i < end) {
        while (level + 1 < int(s.levels.size()) && i % levelRows(level + 1) == 0 &&
               i + levelRows(level + 1) <= end)
            ++level;
        while (level >= 0 && i + levelRows(level) > end)
            --level;
        if (level < 0) {
            if (isMeasured(y[i])) {
                r.min = std::min(r.min, y[i]);
                r.max = std::max(r.max, y[i]);
            }
            ++i;
            continue;
        }
        const Block& b = s.levels[std::size_t(level)][i / levelRows(level)];
        r.min = std::min(r.min, b.min);
        r.max = std::max(r.max, b.max);
        i += levelRows(level);
    }
    return r;
}

SeriesStats CursorSums::stats(const Recording& recording, int series, double from_ms,
                              double to_ms) const {
    const SeriesSums& s = series_[std::size_t(series)];
    const auto& t = recording.times(seriesInfos[std::size_t(series)].source);
    const auto& y = recording.values(series);
    const std::size_t rows = std::min(s.rows, t.size());
    const std::size_t first = std::size_t(std::lower_bound(t.begin(), t.begin() + long(rows), from_ms) - t.begin());
    const std::size_t end = std::size_t(std::upper_bound(t.begin(), t.begin() + long(rows), to_ms) - t.begin());
    SeriesStats out;
    if (first >= end)
        return out;
    // Whole blocks from the totals, the rows at either end one by one.
    Totals sum;
    const auto add = [&](std::size_t a, std::size_t b) {
        for (std::size_t k = a; k < b; ++k)
            if (isMeasured(y[k])) {
                sum.readings += 1;
                sum.sum += y[k];
                sum.squares += y[k] * y[k];
            }
    };
    const std::size_t firstBlock = (first + blockRows - 1) / blockRows, endBlock = end / blockRows;
    if (firstBlock < endBlock && endBlock < s.before.size()) {
        add(first, firstBlock * blockRows);
        const Totals& lo = s.before[firstBlock];
        const Totals& hi = s.before[endBlock];
        sum.readings += hi.readings - lo.readings;
        sum.sum += hi.sum - lo.sum;
        sum.squares += hi.squares - lo.squares;
        add(endBlock * blockRows, end);
    } else {
        add(first, end);
    }
    out.readings = std::size_t(std::llround(sum.readings));
    out.skipped = end - first - out.readings;
    if (out.readings == 0)
        return out;
    const Block b = extremes(y, s, first, end);
    out.min = b.min;
    out.max = b.max;
    out.mean = sum.sum / sum.readings;
    out.rms = std::sqrt(std::max(0.0, sum.squares / sum.readings));
    return out;
}

HeldSums CursorSums::held(const Recording& recording, double from_ms, double to_ms) const {
    const auto& t = recording.times(Source::Sm);
    const auto& v = recording.values(SmVoltage);
    const auto& i = recording.values(SmCurrent);
    HeldSums out;
    const std::size_t rows = std::min(heldPieces_ + 1, t.size());
    if (rows == 0 || !(from_ms <= to_ms))
        return out;
    // The rows held at either end: the last at or before each.
    const auto heldAt = [&](double at) {
        const auto it = std::upper_bound(t.begin(), t.begin() + long(rows), at);
        return it == t.begin() ? std::size_t(0) : std::size_t(it - t.begin()) - 1;
    };
    const std::size_t a = heldAt(from_ms), b = heldAt(to_ms);
    double charge = 0, energy = 0, skipped = 0;
    const auto piece = [&](std::size_t k, double dt) {
        const bool current = isMeasured(i[k]), voltage = isMeasured(v[k]);
        charge += current ? i[k] * dt : 0.0;
        energy += current && voltage ? v[k] * i[k] / 1000.0 * dt : 0.0;
        skipped += !(current && voltage);
    };
    const auto pieces = [&](std::size_t first, std::size_t end) { // whole pieces [first, end)
        const std::size_t firstBlock = (first + blockRows - 1) / blockRows, endBlock = end / blockRows;
        if (firstBlock < endBlock && endBlock < heldBefore_.size()) {
            for (std::size_t k = first; k < firstBlock * blockRows; ++k)
                piece(k, t[k + 1] - t[k]);
            charge += heldBefore_[endBlock].charge - heldBefore_[firstBlock].charge;
            energy += heldBefore_[endBlock].energy - heldBefore_[firstBlock].energy;
            skipped += heldBefore_[endBlock].skipped - heldBefore_[firstBlock].skipped;
            for (std::size_t k = endBlock * blockRows; k < end; ++k)
                piece(k, t[k + 1] - t[k]);
        } else {
            for (std::size_t k = first; k < end; ++k)
                piece(k, t[k + 1] - t[k]);
        }
    };
    if (a == b) {
        piece(a, to_ms - from_ms);
    } else {
        piece(a, t[a + 1] - from_ms);
        pieces(a + 1, b);
        piece(b, to_ms - t[b]);
    }
    // The times are ms: the integrals come in thousandths of the value-hour.
    out.charge_mAh = charge / 3600.0 / 1000.0;
    out.energy_mWh = energy / 3600.0 / 1000.0;
    out.skipped = std::size_t(std::llround(skipped));
    return out;
}

} // namespace viewer
