// The pure rules of the test steps: end rules at and beyond their thresholds, the pulse
// current choice, the pacing grid and the staircase's levels.
#include "testSteps.h"

#include <gtest/gtest.h>
#include <vector>

using namespace sourcemeter;

using namespace steprules;

TEST(ChargingEnds, StrictlyInsideTheTerminateBandOrNegative) {
    struct Case {
        double i;
        bool ends;
    };
    for (const Case c :
         {Case{154.9, true}, Case{155.0, false}, Case{155.1, false}, Case{0.0, true},
          Case{-0.1, true}, Case{-155.0, true}, Case{-400.0, true}, Case{1860.0, false}})
        EXPECT_EQ(chargingEnds(c.i, 155), c.ends) << c.i;
}

TEST(VoltageWindows, StrictAndInclusive) {
    struct Case {
        double v;
        bool strict;
        bool inclusive;
    };
    for (const Case c :
         {Case{2499.9, true, true}, Case{2500.0, false, true}, Case{2500.1, false, false},
          Case{3700.0, false, false}, Case{4349.9, false, false}, Case{4350.0, false, true},
          Case{4350.1, true, true}}) {
        EXPECT_EQ(outsideStrictWindow(c.v, 2500, 4350), c.strict) << c.v;
        EXPECT_EQ(outsideInclusiveWindow(c.v, 2500, 4350), c.inclusive) << c.v;
    }
}

TEST(PulseCurrentChoice, AAboveTheThresholdBAtOrBelow) {
    EXPECT_EQ(pulseCurrentChoice(3600.1, 3600, -930, -620), -930);
    EXPECT_EQ(pulseCurrentChoice(3600.0, 3600, -930, -620), -620);
    EXPECT_EQ(pulseCurrentChoice(3599.9, 3600, -930, -620), -620);
}

TEST(StepPacer, NextWholeSecondFromTheStepStart) {
    StepPacer pacer(100.0);
    EXPECT_DOUBLE_EQ(pacer.next(100.03, 1), 101.0);
    EXPECT_DOUBLE_EQ(pacer.next(101.0, 1), 102.0);          // woken exactly on the tick
    EXPECT_DOUBLE_EQ(pacer.next(101.9999999999, 1), 103.0); // a reading a hair short of 102 is 102
    EXPECT_DOUBLE_EQ(pacer.next(105.4, 1), 106.0); // an overrun skips ticks, never makes them up
    EXPECT_DOUBLE_EQ(pacer.next(106.2, 1), 107.0);
}

TEST(StepPacer, NoDriftOverADay) {
    StepPacer pacer(12345.678);
    double t = 12345.678;
    for (int k = 1; k <= 86400; ++k) {
        t = pacer.next(t + 0.037, 1); // every pass costs 37 ms
        ASSERT_DOUBLE_EQ(t, 12345.678 + k);
    }
}

namespace {
// The levels a staircase samples, one entry per sample; ends when the staircase does.
std::vector<double> sampledLevels(double from, double to, double step, double keep) {
    Staircase s(from, to, step, keep);
    std::vector<double> levels;
    double level = 0;
    for (int pass = 0; pass < 100000; ++pass) {
        const Staircase::Action a = s.pass();
        if (a.kind == Staircase::Action::Kind::End)
            break;
        if (a.kind != Staircase::Action::Kind::Hold)
            level = a.level_mA;
        levels.push_back(level);
    }
    return levels;
}
} // namespace

TEST(Staircase, RisingFromMinus2000To0) {
    const std::vector<double> levels = sampledLevels(-2000, 0, 10, 4);
    ASSERT_EQ(levels.size(), 801u);
    for (int k = 0; k < 800; ++k)
        ASSERT_EQ(levels[k], -2000 + 10 * (k / 4)) << k;
    EXPECT_EQ(levels[800], 0);
}

TEST(Staircase, FallingEqualAndUnevenEnds) {
    const std::vector<double> falling = sampledLevels(2000, 0, 10, 4);
    ASSERT_EQ(falling.size(), 801u);
    EXPECT_EQ(falling.front(), 2000);
    EXPECT_EQ(falling.back(), 0);
    EXPECT_EQ(sampledLevels(500, 500, 10, 4), (std::vector<double>{500}));
    // The last level short of the end is sampled once.
    EXPECT_EQ(sampledLevels(0, 25, 10, 2), (std::vector<double>{0, 0, 10, 10, 20}));
    // A keep time below two periods still gives two samples per level.
    EXPECT_EQ(sampledLevels(0, 20, 10, 1), (std::vector<double>{0, 0, 10, 10, 20}));
}

TEST(Staircase, FirstPassSetsUpLaterLevelsOnlyChangeTheCurrent) {
    Staircase s(-2000, 0, 10, 4);
    EXPECT_EQ(s.pass().kind, Staircase::Action::Kind::SetUp);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(s.pass().kind, Staircase::Action::Kind::Hold);
    const Staircase::Action next = s.pass();
    EXPECT_EQ(next.kind, Staircase::Action::Kind::SetLevel);
    EXPECT_EQ(next.level_mA, -1990);
}
