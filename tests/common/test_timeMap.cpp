// The time map: every row's times within tolerance of the map's lines, few anchors on a steady
// rate, anchors where a clock steps or the rows pause, the bound, pins, slices.
#include "timeMap.h"
#include "timeRecordCheck.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using common::RowTime;
using common::TimeAnchor;
using common::TimeMap;

namespace {

// Row times fed to a map and kept whole for the check.
struct Feed {
    TimeMap map;
    std::vector<RowTime> times; // times[i] is row i + 1

    explicit Feed(std::size_t maxAnchors = TimeMap::defaultMaxAnchors) : map(maxAnchors) {}
    void add(RowTime t) {
        times.push_back(t);
        map.add(std::int64_t(times.size()), t);
    }
    // Every row of first..last within tolerance of the map's lines.
    void expectWithinTolerance(std::int64_t first = 1, std::int64_t last = 0) const {
        if (last == 0)
            last = std::int64_t(times.size());
        testsupport::expectRecordHolds(common::timeRecordOf(map, "", first, last - first + 1),
                                       times);
    }
    TimeAnchor exact(std::int64_t row) const {
        const RowTime& t = times[std::size_t(row - 1)];
        return {row, t.wallClock_ms, t.boottime_ms};
    }
    bool hasAnchorAt(std::int64_t row) const {
        for (const TimeAnchor& a : map.anchors())
            if (a.row == row)
                return true;
        return false;
    }
};

// A small deterministic noise source, -range..range.
struct Noise {
    std::uint32_t state = 12345;
    std::int64_t next(std::int64_t range) {
        state = state * 1664525u + 1013904223u;
        return std::int64_t(state >> 8) % (2 * range + 1) - range;
    }
};

constexpr std::int64_t wall0 = 1798148700000;
constexpr std::int64_t boot0 = 86400000;

} // namespace

TEST(TimeMap, ASteadyRateNeedsOnlyItsEnds) {
    // 200 rows a second for two hours, also at a period that is not a whole millisecond.
    for (double period : {5.0, 5.7, 1000.0}) {
        Feed f;
        for (int i = 0; i < 1440000; ++i) {
            const std::int64_t t = std::int64_t(double(i) * period);
            f.add({wall0 + t, boot0 + t});
        }
        const auto anchors = f.map.anchors();
        ASSERT_EQ(anchors.size(), 2u) << period;
        EXPECT_EQ(anchors.front(), f.exact(1));
        EXPECT_EQ(anchors.back(), f.exact(1440000));
        EXPECT_TRUE(f.map.complete());
        f.expectWithinTolerance();
    }
}

TEST(TimeMap, JitterWithinToleranceAddsNoAnchor) {
    Feed f;
    Noise noise;
    // Both clocks are read back to back: a row's jitter is the same on both. Spread over 90 ms,
    // so a line from any row keeps every other within tolerance.
    for (int i = 0; i < 100000; ++i) {
        const std::int64_t t = i * 10 + noise.next(45);
        f.add({wall0 + t, boot0 + t + noise.next(1)});
    }
    EXPECT_LE(f.map.anchors().size(), 3u);
    f.expectWithinTolerance();
}

TEST(TimeMap, AWanderingRateStaysWithinTolerance) {
    // An MCU whose oscillator drifts, frames that arrive in bursts: the map follows within
    // tolerance everywhere, with far fewer anchors than rows.
    Feed f;
    Noise noise;
    double t = 0, period = 10;
    for (int i = 0; i < 200000; ++i) {
        period = std::clamp(period + double(noise.next(100)) * 1e-4, 9.0, 11.0);
        t += period;
        const std::int64_t ms = std::int64_t(t) + noise.next(30);
        f.add({wall0 + ms, boot0 + ms});
    }
    f.expectWithinTolerance();
    EXPECT_LT(f.map.anchors().size(), 2000u);
}

TEST(TimeMap, AClockStepGetsAnchorsOnBothSides) {
    struct Case {
        const char* name;
        std::int64_t period_ms;
        std::int64_t step_ms;
        bool anchored;
    } cases[] = {
        {"NTP steps forward 5 s", 10, 5000, true},
        {"steps back 3 s", 10, -3000, true},
        {"150 ms at 1 row a second, which a slope could hide", 1000, 150, true},
        {"60 ms: within tolerance", 10, 60, false},
    };
    for (const Case& c : cases) {
        Feed f;
        for (int i = 0; i < 2000; ++i) {
            const std::int64_t t = i * c.period_ms;
            f.add({wall0 + t + (i >= 1000 ? c.step_ms : 0), boot0 + t});
        }
        f.expectWithinTolerance();
        EXPECT_EQ(f.hasAnchorAt(1001), c.anchored) << c.name;
        if (c.anchored) {
            EXPECT_TRUE(f.hasAnchorAt(1000)) << c.name;
            EXPECT_EQ(f.map.at(1001), f.exact(1001)) << c.name;
            EXPECT_LE(f.map.anchors().size(), 4u) << c.name;
        }
    }
}

TEST(TimeMap, AGapGetsAnchorsOnBothSides) {
    struct Case {
        const char* name;
        std::int64_t gap_ms;
    } cases[] = {
        {"suspend for an hour", 3600000},
        {"30 frames lost at 100 a second", 300},
    };
    for (const Case& c : cases) {
        Feed f;
        for (int i = 0; i < 3000; ++i) {
            const std::int64_t t = i * 10 + (i >= 1500 ? c.gap_ms : 0);
            f.add({wall0 + t, boot0 + t});
        }
        f.expectWithinTolerance();
        EXPECT_TRUE(f.hasAnchorAt(1500)) << c.name;
        EXPECT_TRUE(f.hasAnchorAt(1501)) << c.name;
        EXPECT_LE(f.map.anchors().size(), 4u) << c.name;
    }
}

TEST(TimeMap, UnknownBootTimesFollowTheWallClock) {
    Feed f;
    for (int i = 0; i < 1000; ++i)
        f.add({wall0 + i * 1000 + (i >= 500 ? 3600000 : 0), -1});
    f.expectWithinTolerance();
    for (const TimeAnchor& a : f.map.anchors())
        EXPECT_EQ(a.boottime_ms, -1);
    EXPECT_TRUE(f.hasAnchorAt(501));
    // The boot time becoming known is an anchor of its own.
    f.add({wall0 + 1000 * 1000 + 3600000, boot0});
    EXPECT_TRUE(f.hasAnchorAt(1001));
    EXPECT_EQ(f.map.at(1001).boottime_ms, boot0);
}

TEST(TimeMap, TheBoundSaysIncompleteRatherThanLie) {
    Feed f(10);
    // A gap every 100 rows: two anchors each.
    for (int i = 0; i < 2000; ++i) {
        const std::int64_t t = i * 10 + (i / 100) * 5000;
        f.add({wall0 + t, boot0 + t});
    }
    const auto anchors = f.map.anchors();
    EXPECT_LE(anchors.size(), 10u);
    EXPECT_FALSE(f.map.complete());
    EXPECT_EQ(anchors.front(), f.exact(1));
    EXPECT_EQ(anchors.back(), f.exact(2000)) << "the last row is always there";
    // Up to the last anchor kept the map still holds.
    const std::int64_t trusted = anchors[anchors.size() - 2].row;
    EXPECT_TRUE(f.map.completeThrough(trusted));
    EXPECT_FALSE(f.map.completeThrough(trusted + 1));
    f.expectWithinTolerance(1, trusted);
    // Without the bound the same rows are all within tolerance.
    Feed unbounded;
    for (const RowTime& t : f.times)
        unbounded.add(t);
    EXPECT_TRUE(unbounded.map.complete());
    EXPECT_EQ(unbounded.map.anchors().size(), 40u);
    unbounded.expectWithinTolerance();
}

TEST(TimeMap, PinnedRowsKeepTheirExactTimes) {
    Feed f;
    Noise noise;
    for (int i = 0; i < 5000; ++i) {
        const std::int64_t t = i * 10 + noise.next(40);
        f.add({wall0 + t, boot0 + t});
        if ((i + 1) % 1000 == 0 || i % 1000 == 0)
            f.map.pinLast();
    }
    for (std::int64_t row : {1, 1000, 1001, 2000, 2001, 4001, 5000}) {
        EXPECT_TRUE(f.hasAnchorAt(row)) << row;
        EXPECT_EQ(f.map.at(row), f.exact(row)) << row;
    }
    f.expectWithinTolerance();
    // At most three anchors where one part ends and the next begins.
    EXPECT_LE(f.map.anchors().size(), 1u + 4 * 3 + 2);
}

TEST(TimeMap, SliceEndsAreInterpolatedAndRangesChecked) {
    Feed f;
    for (int i = 0; i < 100; ++i) {
        const std::int64_t t = i * 10 + (i >= 50 ? 10000 : 0);
        f.add({wall0 + t, boot0 + t});
    }
    const auto s = f.map.slice(11, 90);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0], (TimeAnchor{11, wall0 + 100, boot0 + 100}));
    EXPECT_EQ(s[1].row, 50);
    EXPECT_EQ(s[2].row, 51);
    EXPECT_EQ(s[3], (TimeAnchor{90, wall0 + 10890, boot0 + 10890}));
    EXPECT_EQ(f.map.slice(60, 60), (std::vector<TimeAnchor>{{60, wall0 + 10590, boot0 + 10590}}));
    EXPECT_THROW(f.map.slice(0, 5), std::invalid_argument);
    EXPECT_THROW(f.map.slice(5, 101), std::invalid_argument);
    EXPECT_THROW(f.map.slice(6, 5), std::invalid_argument);
    EXPECT_THROW(f.map.add(100, {wall0, boot0}), std::invalid_argument);
    EXPECT_THROW(TimeMap().slice(1, 1), std::invalid_argument);
    EXPECT_TRUE(TimeMap().anchors().empty());
}
