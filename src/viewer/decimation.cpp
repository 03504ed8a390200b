#include "decimation.h"

#include <algorithm>

namespace viewer {

std::vector<PlotPoint> decimateMinMax(const double* x, const double* y, std::size_t count,
                                      double x0, double x1, int buckets) {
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
        const std::size_t a = std::min(lo, hi), c = std::max(lo, hi);
        out.push_back({x[a], y[a]});
        if (c != a)
            out.push_back({x[c], y[c]});
        i = j;
    }
    if (tail)
        out.push_back({x[end - 1], y[end - 1]});
    return out;
}

} // namespace viewer
