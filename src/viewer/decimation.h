#pragma once
// Reduction of a long series to what a plot of a given width can show. Each of `buckets` equal
// intervals of the visible time range keeps its minimum and its maximum sample, in time order,
// so peaks and dips survive at any zoom while the plot gets about two points per pixel column,
// however many rows the log holds. Qt-free; runs in the GUI thread on every redraw.
#include <cstddef>
#include <vector>

namespace viewer {

struct PlotPoint {
    double x;
    double y;
    bool operator==(const PlotPoint& o) const { return x == o.x && y == o.y; }
};

// The samples (x[i], y[i]) with x ascending whose x lies in [x0, x1], reduced to at most two
// per bucket, plus the last sample before x0 and the first after x1 so the line runs on to the
// edges of the plot. Where the range holds no more than 2 * buckets samples, all are kept.
std::vector<PlotPoint> decimateMinMax(const double* x, const double* y, std::size_t count,
                                      double x0, double x1, int buckets);

} // namespace viewer
