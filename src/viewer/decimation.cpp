#include "decimation.h"

#include <algorithm>

namespace viewer {

void BlockExtremes::clear() {
    minAt_.clear();
    maxAt_.clear();
}

void BlockExtremes::update(const std::vector<double>& y) {
    for (std::size_t k = minAt_.size(); (k + 1) * blockSize <= y.size(); ++k) {
        std::size_t lo = k * blockSize, hi = lo;
        for (std::size_t i = lo + 1; i < (k + 1) * blockSize; ++i) {
            if (y[i] < y[lo])
                lo = i;
            if (y[i] > y[hi])
                hi = i;
        }
        minAt_.push_back(std::uint32_t(lo));
        maxAt_.push_back(std::uint32_t(hi));
    }
}

void BlockExtremes::extremes(const double* y, std::size_t first, std::size_t end, std::size_t* lo,
                             std::size_t* hi) const {
    std::size_t l = first, h = first, i = first + 1;
    const auto take = [&](std::size_t minAt, std::size_t maxAt) {
        if (y[minAt] < y[l])
            l = minAt;
        if (y[maxAt] > y[h])
            h = maxAt;
    };
    // Samples up to a block boundary, then whole blocks, then the rest, all in order, so
    // that of equal extremes the first is kept, as a plain scan keeps it.
    for (; i < end && i % blockSize != 0; ++i)
        take(i, i);
    for (std::size_t k = i / blockSize; k < minAt_.size() && (k + 1) * blockSize <= end; ++k) {
        take(minAt_[k], maxAt_[k]);
        i = (k + 1) * blockSize;
    }
    for (; i < end; ++i)
        take(i, i);
    *lo = l;
    *hi = h;
}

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
            j = b == buckets - 1
                    ? last
                    : std::size_t(std::lower_bound(x + i + 1, x + last, bucketEnd) - x);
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

} // namespace viewer
