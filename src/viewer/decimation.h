#pragma once
// Reduction of a long series to what a plot of a given width can show. Each of `buckets` equal
// intervals of the visible time range keeps its minimum and its maximum sample, in time order,
// so peaks and dips survive at any zoom while the plot gets about two points per pixel column,
// however many rows the log holds. Qt-free; runs in the GUI thread on every redraw.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace viewer {

struct PlotPoint {
    double x;
    double y;
    bool operator==(const PlotPoint& o) const { return x == o.x && y == o.y; }
};

// The extremes of each whole block of 8 samples and of each whole block of 64 of a growing
// series, so that a bucket of many samples is reduced by looking at its blocks instead of every
// sample (at most 7 single samples and 7 small blocks at each end): an hour of frames at the
// full line rate is decimated on every redraw while the test runs.
class BlockExtremes {
public:
    static constexpr std::size_t fineSize = 8;
    static constexpr std::size_t blockSize = 64;
    // Catches up with the samples added since the last call; y is the whole series.
    void update(const std::vector<double>& y);
    void clear();
    // Indices of the first minimum and the first maximum of y over [first, end).
    void extremes(const double* y, std::size_t first, std::size_t end, std::size_t* lo,
                  std::size_t* hi) const;

private:
    // A block's first minimum and first maximum with their values, so that a bucket compares
    // its blocks without reaching into the series for each.
    struct Extremes {
        double min, max;
        std::uint32_t minAt, maxAt;
    };
    std::vector<Extremes> fine_;   // per whole block of fineSize
    std::vector<Extremes> blocks_; // per whole block of blockSize
};

// The samples (x[i], y[i]) with x ascending whose x lies in [x0, x1], reduced to at most two
// per bucket, plus the last sample before x0 and the first after x1 so the line runs on to the
// edges of the plot. Where the range holds no more than 2 * buckets samples, all are kept.
// `blocks`, when given, must be up to date with y; the result is the same without it.
std::vector<PlotPoint> decimateMinMax(const double* x, const double* y, std::size_t count,
                                      double x0, double x1, int buckets,
                                      const BlockExtremes* blocks = nullptr);

// How long a plot of a growing record waits after a redraw before it is drawn again: a second
// (the SMU's sample period), or the time one of its `buckets` pixel columns covers where that is
// longer, because rows that fill less than a column move the line by less than a pixel; at
// most five seconds, so that the newest rows of a long test still show soon.
int redrawInterval_ms(double shown_ms, int buckets);

} // namespace viewer
