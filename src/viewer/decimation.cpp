#include "decimation.h"

#include <algorithm>
#include <cmath>

namespace viewer {

void BlockExtremes::clear() {
    fine_.clear();
    blocks_.clear();
}

void BlockExtremes::update(const std::vector<double>& y) {
    // Strict comparisons in sample order: of equal extremes the first is kept.
    for (std::size_t k = fine_.size(); (k + 1) * fineSize <= y.size(); ++k) {
        const std::size_t at = k * fineSize;
        Extremes e{y[at], y[at], std::uint32_t(at), std::uint32_t(at)};
        for (std::size_t i = at + 1; i < at + fineSize; ++i) {
            if (y[i] < e.min) {
                e.min = y[i];
                e.minAt = std::uint32_t(i);
            }
            if (y[i] > e.max) {
                e.max = y[i];
                e.maxAt = std::uint32_t(i);
            }
        }
        fine_.push_back(e);
    }
    constexpr std::size_t perBlock = blockSize / fineSize;
    for (std::size_t k = blocks_.size(); (k + 1) * perBlock <= fine_.size(); ++k) {
        Extremes e = fine_[k * perBlock];
        for (std::size_t f = k * perBlock + 1; f < (k + 1) * perBlock; ++f) {
            if (fine_[f].min < e.min) {
                e.min = fine_[f].min;
                e.minAt = fine_[f].minAt;
            }
            if (fine_[f].max > e.max) {
                e.max = fine_[f].max;
                e.maxAt = fine_[f].maxAt;
            }
        }
        blocks_.push_back(e);
    }
}

void BlockExtremes::extremes(const double* y, std::size_t first, std::size_t end, std::size_t* lo,
                             std::size_t* hi) const {
    double minV = y[first], maxV = y[first];
    std::size_t l = first, h = first, i = first + 1;
    const auto take = [&](double min, std::size_t minAt, double max, std::size_t maxAt) {
        if (min < minV) {
            minV = min;
            l = minAt;
        }
        if (max > maxV) {
            maxV = max;
            h = maxAt;
        }
    };
    // Samples up to a small block's boundary, small blocks up to a block's, whole blocks, then
    // small blocks and samples again, all in order, so that of equal extremes the first is
    // kept, as a plain scan keeps it.
    const auto fine = [&] {
        const std::size_t f = i / fineSize;
        if (f >= fine_.size() || i + fineSize > end)
            return false;
        take(fine_[f].min, fine_[f].minAt, fine_[f].max, fine_[f].maxAt);
        i += fineSize;
        return true;
    };
    for (; i < end && i % fineSize != 0; ++i)
        take(y[i], i, y[i], i);
    while (i % blockSize != 0 && fine()) {
    }
    if (i % blockSize == 0)
        for (std::size_t k = i / blockSize; k < blocks_.size() && (k + 1) * blockSize <= end; ++k) {
            take(blocks_[k].min, blocks_[k].minAt, blocks_[k].max, blocks_[k].maxAt);
            i = (k + 1) * blockSize;
        }
    while (i % fineSize == 0 && fine()) {
    }
    for (; i < end; ++i)
        take(y[i], i, y[i], i);
    *lo = l;
    *hi = h;
}

namespace {

// The first index in [from, to) whose x is not below `value`, searched from `from` on in
// growing steps: a bucket's end lies a bucket's samples further, near rather than across the
// whole series.
std::size_t firstNotBelow(const double* x, std::size_t from, std::size_t to, double value) {
    std::size_t step = 1, lo = from, hi = from;
    while (hi < to && x[hi] < value) {
        lo = hi + 1;
        hi = std::min(to, hi + step);
        step *= 2;
    }
    return std::size_t(std::lower_bound(x + lo, x + std::min(hi, to), value) - x);
}

} // namespace

std::vector<PlotPoint> decimateMinMax(const double* x, const double* y, std::size_t count,
                                      double x0, double x1, int buckets,
                                      const BlockExtremes* blocks) {
    std::vector<PlotPoint> out;
    if (count == 0 || !(x1 >= x0) || buckets < 1)
        return out;
    std::size_t first = std::size_t(std::lower_bound(x, x + count, x0) - x);
    std::size_t end = std::size_t(std::upper_bound(x, x + count, x1) - x);
    // One neighbour on each side, so that the line is not cut short at the plot's edges.
    if (first > 0)
        --first;
    if (end < count)
        ++end;
    const std::size_t inRange = end - first;
    if (inRange <= 2 * std::size_t(buckets)) {
        out.reserve(inRange);
        for (std::size_t i = first; i < end; ++i)
            out.push_back({x[i], y[i]});
        return out;
    }
    out.reserve(2 * std::size_t(buckets) + 2);
    const double width = (x1 - x0) / buckets;
    std::size_t i = first;
    // The neighbours lie outside [x0, x1]: they go out as they are.
    if (x[i] < x0)
        out.push_back({x[i], y[i++]});
    std::size_t last = end;
    const bool tail = x[end - 1] > x1;
    if (tail)
        --last;
    // A bucket's two points, in time order; one when they are the same sample.
    const auto emit = [&](std::size_t lo, std::size_t hi) {
        const std::size_t a = std::min(lo, hi), c = std::max(lo, hi);
        out.push_back({x[a], y[a]});
        if (c != a)
            out.push_back({x[c], y[c]});
    };
    while (i < last) {
        // The bucket of sample i, and the first sample past it.
        int b = width > 0 ? int((x[i] - x0) / width) : 0;
        b = std::clamp(b, 0, buckets - 1);
        // The division may round across a boundary; the boundaries below are the authority.
        while (b < buckets - 1 && x[i] >= x0 + (b + 1) * width)
            ++b;
        while (b > 0 && x[i] < x0 + b * width)
            --b;
        const double bucketEnd = b == buckets - 1 ? x1 : x0 + (b + 1) * width;
        std::size_t lo = i, hi = i, j = i + 1;
        if (blocks) {
            j = b == buckets - 1 ? last : firstNotBelow(x, i + 1, last, bucketEnd);
            blocks->extremes(y, i, j, &lo, &hi);
            emit(lo, hi);
            i = j;
            continue;
        }
        while (j < last && x[j] < bucketEnd) {
            if (y[j] < y[lo])
                lo = j;
            if (y[j] > y[hi])
                hi = j;
            ++j;
        }
        if (b == buckets - 1) {
            while (j < last) {
                if (y[j] < y[lo])
                    lo = j;
                if (y[j] > y[hi])
                    hi = j;
                ++j;
            }
        }
        emit(lo, hi);
        i = j;
    }
    if (tail)
        out.push_back({x[end - 1], y[end - 1]});
    return out;
}

int redrawInterval_ms(double shown_ms, int buckets) {
    constexpr double least_ms = 1000, most_ms = 5000;
    if (!(shown_ms > 0) || buckets < 1)
        return int(least_ms);
    return int(std::ceil(std::clamp(shown_ms / buckets, least_ms, most_ms)));
}

} // namespace viewer
