// Min/max decimation: every bucket keeps its extremes, the output stays small and ordered,
// and only real samples come out.
#include "decimation.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using viewer::decimateMinMax;
using viewer::PlotPoint;

namespace {

struct Samples {
    std::vector<double> x, y;
};

Samples randomWalk(std::size_t n, unsigned seed, double dx = 1.0) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> step(0, 3);
    Samples s;
    double v = 3700, t = 0;
    for (std::size_t i = 0; i < n; ++i) {
        s.x.push_back(t);
        s.y.push_back(v);
        v += step(rng);
        t += dx * (0.5 + std::uniform_real_distribution<double>(0, 1)(rng));
    }
    return s;
}

} // namespace

TEST(Decimation, FewSamplesComeOutUnchanged) {
    const std::vector<double> x = {0, 1, 2, 3, 4}, y = {5, -1, 7, 7, 2};
    const auto out = decimateMinMax(x.data(), y.data(), x.size(), 0, 4, 3);
    ASSERT_EQ(out.size(), 5u);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ(out[i], (PlotPoint{x[i], y[i]}));
}

TEST(Decimation, NothingForNoSamplesOrAnEmptyRange) {
    const std::vector<double> x = {0, 1}, y = {1, 2};
    EXPECT_TRUE(decimateMinMax(x.data(), y.data(), 0, 0, 1, 10).empty());
    EXPECT_TRUE(decimateMinMax(x.data(), y.data(), 2, 1, 0, 10).empty());
    EXPECT_TRUE(decimateMinMax(x.data(), y.data(), 2, 0, 1, 0).empty());
}

// For several sizes, ranges and bucket counts: each bucket's minimum and maximum are among
// the points, the points are samples in time order, and there are at most two per bucket
// plus the two neighbours outside the range.
TEST(Decimation, EveryBucketKeepsItsMinimumAndMaximum) {
    struct Case {
        std::size_t n;
        double from, to;
        int buckets;
    };
    const Case cases[] = {{100000, 0, 1e9, 500},
                          {100000, 20000, 60000, 300},
                          {5000, 100, 4000, 1000},
                          {1000000, 0, 1e9, 1920},
                          {30000, -50, 20000, 7}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const Samples s = randomWalk(c.n, seed++);
        const double to = std::min(c.to, s.x.back());
        const auto out = decimateMinMax(s.x.data(), s.y.data(), c.n, c.from, to, c.buckets);
        EXPECT_LE(out.size(), 2 * std::size_t(c.buckets) + 2);
        for (std::size_t i = 1; i < out.size(); ++i)
            EXPECT_LT(out[i - 1].x, out[i].x);
        for (const PlotPoint& p : out) {
            const auto at = std::lower_bound(s.x.begin(), s.x.end(), p.x) - s.x.begin();
            ASSERT_LT(std::size_t(at), c.n);
            EXPECT_EQ(s.x[std::size_t(at)], p.x);
            EXPECT_EQ(s.y[std::size_t(at)], p.y);
        }
        const double width = (to - c.from) / c.buckets;
        for (int b = 0; b < c.buckets; ++b) {
            const double lo = c.from + b * width, hi = b == c.buckets - 1 ? to : lo + width;
            double mn = INFINITY, mx = -INFINITY;
            for (std::size_t i = 0; i < c.n; ++i)
                if (s.x[i] >= lo && (s.x[i] < hi || (b == c.buckets - 1 && s.x[i] <= hi))) {
                    mn = std::min(mn, s.y[i]);
                    mx = std::max(mx, s.y[i]);
                }
            if (mn > mx)
                continue;
            bool hasMin = false, hasMax = false;
            for (const PlotPoint& p : out)
                if (p.x >= lo && p.x <= hi) {
                    hasMin |= p.y == mn;
                    hasMax |= p.y == mx;
                }
            EXPECT_TRUE(hasMin) << "bucket " << b;
            EXPECT_TRUE(hasMax) << "bucket " << b;
        }
    }
}

TEST(Decimation, ALoneSpikeInAMillionFlatSamplesSurvives) {
    std::vector<double> x(1000000), y(1000000, 3700.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = double(i);
    y[654321] = 4400;
    y[123456] = 2500;
    const auto out = decimateMinMax(x.data(), y.data(), x.size(), 0, double(x.size() - 1), 800);
    EXPECT_LE(out.size(), 1602u);
    EXPECT_NE(std::find(out.begin(), out.end(), PlotPoint{654321, 4400}), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), PlotPoint{123456, 2500}), out.end());
}

TEST(Decimation, ARangeKeepsOneNeighbourOnEachSide) {
    const Samples s = randomWalk(10000, 7);
    const double from = s.x[3000] + 0.1, to = s.x[7000] - 0.1;
    const auto out = decimateMinMax(s.x.data(), s.y.data(), s.x.size(), from, to, 100);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.front(), (PlotPoint{s.x[3000], s.y[3000]}));
    EXPECT_EQ(out.back(), (PlotPoint{s.x[7000], s.y[7000]}));
    for (std::size_t i = 1; i + 1 < out.size(); ++i) {
        EXPECT_GE(out[i].x, from);
        EXPECT_LE(out[i].x, to);
    }
}

// The block extremes change the cost, never the result: with a summary that covers the whole
// series, one that lags behind it, and on a series of many equal values.
TEST(Decimation, BlockExtremesGiveTheSameResult) {
    Samples flat;
    for (int i = 0; i < 20000; ++i) {
        flat.x.push_back(i * 0.5);
        flat.y.push_back(i % 1000 == 999 ? 4 : (i / 3000) % 2);
    }
    struct Case {
        Samples s;
        double from, to;
        int buckets;
    };
    const Case cases[] = {{randomWalk(100000, 11), 0, 1e9, 500},
                          {randomWalk(100000, 12), 20000, 60000, 300},
                          {randomWalk(300000, 13), 1000, 200000, 1920},
                          {randomWalk(5000, 14), 100, 4000, 7},
                          {flat, 0, 10000, 250},
                          {flat, 333.3, 7777.7, 1000}};
    for (const Case& c : cases) {
        const std::size_t n = c.s.x.size();
        const auto plain = decimateMinMax(c.s.x.data(), c.s.y.data(), n, c.from, c.to, c.buckets);
        viewer::BlockExtremes whole;
        whole.update(c.s.y);
        EXPECT_EQ(decimateMinMax(c.s.x.data(), c.s.y.data(), n, c.from, c.to, c.buckets, &whole),
                  plain);
        // Summarized up to two thirds of the way, as between two rows and the next redraw.
        viewer::BlockExtremes lagging;
        lagging.update(std::vector<double>(c.s.y.begin(), c.s.y.begin() + long(n * 2 / 3)));
        EXPECT_EQ(decimateMinMax(c.s.x.data(), c.s.y.data(), n, c.from, c.to, c.buckets, &lagging),
                  plain);
    }
}

// A redraw of a growing record waits for a pixel column's worth of rows, between one second and
// five: an hour at 834 columns waits 4.3 s, a short test a second, six days five seconds.
TEST(RedrawPace, FollowsTheTimeAColumnCovers) {
    struct Case {
        double shown_ms;
        int buckets;
        int wanted_ms;
    } cases[] = {
        {60'000, 834, 1000},       {834'000, 834, 1000},   {3'600'000, 834, 4317},
        {3'600'000, 1668, 2159},   {6.5 * 86'400'000, 834, 5000}, {0, 834, 1000},
        {-5, 834, 1000},           {3'600'000, 0, 1000},   {std::nan(""), 834, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewer::redrawInterval_ms(c.shown_ms, c.buckets), c.wanted_ms)
            << c.shown_ms << " ms over " << c.buckets << " columns";
}
