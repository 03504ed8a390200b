#include "framePlacement.h"

#include "gaugeReport.h"

#include <algorithm>
#include <numeric>

namespace report {

namespace {

int stepOf(int from, int to) { return (to - from + mcuCounterModulus) % mcuCounterModulus; }

bool countsFrames(const std::vector<int>& c) {
    if (c.size() <= 2)
        return false;
    std::size_t ones = 0;
    for (std::size_t k = 0; k < c.size(); ++k) {
        if (c[k] < 0)
            return false;
        if (k > 0 && stepOf(c[k - 1], c[k]) == 1)
            ++ones;
    }
    return double(ones) >= 0.9 * double(c.size() - 1);
}

} // namespace

FramePlacement placeByCounter(const std::vector<int>& c) {
    FramePlacement p;
    const std::size_t n = c.size();
    p.frame.resize(n);
    p.copy.assign(n, false);
    p.order.resize(n);
    std::iota(p.order.begin(), p.order.end(), std::size_t(0));
    p.counted = countsFrames(c);
    if (!p.counted) {
        std::iota(p.frame.begin(), p.frame.end(), std::int64_t(0));
        return p;
    }
    // The latest frame so far and its Counter; every step is taken from there.
    std::int64_t head = 0;
    int headCounter = c[0];
    for (std::size_t k = 1; k < n; ++k) {
        const int d = stepOf(headCounter, c[k]);
        if (d > 0 && d < mcuCounterModulus - maxFramesOutOfOrder) {
            head += d;
            headCounter = c[k];
            p.frame[k] = head;
        } else {
            // d == 0: the latest frame again; else a few frames back.
            p.frame[k] = head - (d == 0 ? 0 : mcuCounterModulus - d);
        }
    }
    std::stable_sort(p.order.begin(), p.order.end(),
                     [&p](std::size_t a, std::size_t b) { return p.frame[a] < p.frame[b]; });
    // Of rows that hold one frame, the first logged is kept (the sort is stable).
    std::vector<std::size_t> kept;
    kept.reserve(n);
    for (std::size_t k : p.order) {
        if (!kept.empty() && p.frame[kept.back()] == p.frame[k]) {
            p.copy[k] = true;
            ++p.copies;
        } else {
            kept.push_back(k);
        }
    }
    std::int64_t latest = p.frame[0];
    for (std::size_t k = 1; k < n; ++k) {
        if (p.copy[k])
            continue;
        if (p.frame[k] < latest)
            ++p.outOfOrder;
        latest = std::max(latest, p.frame[k]);
    }
    const std::int64_t first = p.frame[kept.front()];
    for (std::int64_t& f : p.frame)
        f -= first;
    p.lostFrames = p.frame[kept.back()] + 1 - std::int64_t(kept.size());
    p.order = std::move(kept);
    return p;
}

} // namespace report
