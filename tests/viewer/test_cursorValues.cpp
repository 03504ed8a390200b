// The cursor's readings from the full-resolution rows: values at a row, held between rows, at
// the ends; the charge and energy between two cursors against sums made by hand; the rows the
// keyboard steps to.
#include "cursorValues.h"
#include "measuredValue.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace viewer;

namespace {

// SMU rows at 0, 1, 2, 3 s; MCU rows at 0.5 and 2.5 s (times in ms from an epoch origin).
constexpr double t0 = 1.8e12;

Recording fixture() {
    Recording r;
    const double v[] = {4000, 3900, 3800, 3850};
    const double i[] = {100, 200, -50, 0};
    for (int k = 0; k < 4; ++k)
        r.addSmSample(t0 + 1000 * k, v[k], i[k]);
    r.addMcuValues(t0 + 500, {3990, 110, 80.0, 79.0, 78.0});
    r.addMcuValues(t0 + 2500, {3810, -40, 70.0, 71.5, 72.0});
    return r;
}

} // namespace

TEST(CursorValues, ValuesAtRowsBetweenThemAndAtTheEnds) {
    const Recording r = fixture();
    struct Case {
        double at_ms;
        std::optional<double> smVoltage, smCurrent, mcuNom;
    };
    const Case cases[] = {
        {t0 - 1, std::nullopt, std::nullopt, std::nullopt}, // before every row
        {t0, 4000, 100, std::nullopt},                      // the first SMU row, before the MCU's
        {t0 + 250, 4000, 100, std::nullopt},                // held, not a value between rows
        {t0 + 500, 4000, 100, 80.0},                        // an MCU row
        {t0 + 1500, 3900, 200, 80.0},                       // between rows of both
        {t0 + 1999, 3900, 200, 80.0},                       // at a step edge: the old level
        {t0 + 2500, 3800, -50, 70.0},                       // the last MCU row
        {t0 + 3000, 3850, 0, std::nullopt},                 // the last SMU row
        {t0 + 3001, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at_ms - t0);
        const CursorValues v = cursorValues(r, nullptr, c.at_ms);
        EXPECT_EQ(c.smVoltage, v.values[SmVoltage]);
        EXPECT_EQ(c.smCurrent, v.values[SmCurrent]);
        EXPECT_EQ(c.mcuNom, v.values[McuNomSoc]);
        EXPECT_FALSE(v.socError_pp);
    }
}

TEST(CursorValues, TwoCursorsGiveTheHeldChargeAndEnergy) {
    const Recording r = fixture();
    // Each sample's current and power held to the next sample, summed by hand in mA·s, mW·s.
    struct Case {
        double a_s, b_s;
        double charge_mAs, energy_mWs;
        std::optional<double> nomChange;
    };
    const Case cases[] = {
        {0.5, 2.5, 100 * 0.5 + 200 * 1 - 50 * 0.5, 400 * 0.5 + 780 * 1 - 190 * 0.5, -10.0},
        {2.5, 0.5, -(100 * 0.5 + 200 * 1 - 50 * 0.5), -(400 * 0.5 + 780 * 1 - 190 * 0.5), 10.0}, // B before A
        {1.0, 1.0, 0, 0, 0.0},                                           // one instant
        {-5.0, 1.5, 100 * 1 + 200 * 0.5, 400 * 1 + 780 * 0.5, std::nullopt}, // from before the rows
        {2.0, 9.0, -50 * 1, -190 * 1, std::nullopt},                         // held no longer than the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a_s) + " to " + std::to_string(c.b_s));
        CursorSums sums;
        const CursorDifference d = cursorDifference(r, sums, t0 + c.a_s * 1000, t0 + c.b_s * 1000);
        EXPECT_DOUBLE_EQ(c.b_s - c.a_s, d.time_s);
        ASSERT_TRUE(d.charge_mAh && d.energy_mWh);
        EXPECT_NEAR(c.charge_mAs / 3600, *d.charge_mAh, 1e-12);
        EXPECT_NEAR(c.energy_mWs / 3600, *d.energy_mWh, 1e-9);
        if (c.nomChange) {
            ASSERT_TRUE(d.socChange_pp[0]);
            EXPECT_NEAR(*c.nomChange, *d.socChange_pp[0], 1e-12);
            ASSERT_TRUE(d.socChange_pp[1]);
            EXPECT_NEAR(*c.nomChange * 0.75, *d.socChange_pp[1], 1e-12);
        } else {
            EXPECT_FALSE(d.socChange_pp[0]);
        }
    }
    // No SMU rows in reach: no charge rather than a zero.
    CursorSums sums;
    EXPECT_FALSE(cursorDifference(r, sums, t0 + 5000, t0 + 9000).charge_mAh);
}

TEST(CursorValues, TheKeyboardStepsToTheNextRowOfTheShownSeries) {
    const Recording r = fixture();
    std::array<bool, seriesCount> all{};
    all.fill(true);
    std::array<bool, seriesCount> smOnly{};
    smOnly[SmVoltage] = true;
    struct Case {
        const std::array<bool, seriesCount>* shown;
        double from_s;
        int direction;
        double want_s;
    };
    const Case cases[] = {
        {&all, 0.0, +1, 0.5}, {&all, 0.5, +1, 1.0}, {&all, 0.7, -1, 0.5}, {&all, 0.5, -1, 0.0},
        {&smOnly, 0.0, +1, 1.0}, {&smOnly, 3.0, +1, 3.0}, // the last row: stays
        {&all, 0.0, -1, 0.0}, {&all, -4.0, +1, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(t0 + c.want_s * 1000, neighbourRow_ms(r, *c.shown, t0 + c.from_s * 1000, c.direction))
            << c.from_s << " " << c.direction;
}

// Statistics between the cursors against sums by hand on a small record, then on a long one
// (block summaries at several levels) against a walk over every row, with overrange readings
// left out and counted.
TEST(CursorValues, StatisticsBetweenTheCursorsFromBlockSummaries) {
    const Recording r = fixture();
    CursorSums sums;
    // A at 0.5 s, B at 2.5 s: SMU rows at 1 and 2 s, the MCU rows at 0.5 and 2.5 s.
    const CursorDifference d = cursorDifference(r, sums, t0 + 2500, t0 + 500); // B before A
    EXPECT_EQ(2u, d.stats[SmVoltage].readings);
    EXPECT_EQ(3800, d.stats[SmVoltage].min);
    EXPECT_EQ(3900, d.stats[SmVoltage].max);
    EXPECT_DOUBLE_EQ(3850, d.stats[SmVoltage].mean);
    EXPECT_DOUBLE_EQ(std::sqrt((3900.0 * 3900 + 3800.0 * 3800) / 2), d.stats[SmVoltage].rms);
    EXPECT_DOUBLE_EQ(75, d.stats[McuNomSoc].mean);
    EXPECT_DOUBLE_EQ(std::sqrt((200.0 * 200 + 50.0 * 50) / 2), d.stats[SmCurrent].rms);

    Recording longer;
    constexpr int rows = 70000; // more than 16^4 rows: four levels of blocks
    for (int k = 0; k < rows; ++k) {
        const bool over = k % 977 == 5;
        longer.addSmSample(t0 + 1000.0 * k, 3600 + (k * 37 % 1001),
                           over ? 9.91e37 : (k % 2 ? -930 : 1500) + (k % 13));
    }
    CursorSums longSums;
    longSums.catchUp(longer);
    const auto& i = longer.values(SmCurrent);
    const std::pair<int, int> spans[] = {{0, rows - 1}, {3, 17}, {15, 16}, {4095, 65537}, {5, 5}, {12345, 69999}};
    for (const auto& [a, b] : spans) {
        SCOPED_TRACE(std::to_string(a) + ".." + std::to_string(b));
        double lo = INFINITY, hi = -INFINITY, sum = 0, squares = 0, charge = 0;
        std::size_t n = 0, skipped = 0;
        for (int k = a; k <= b; ++k) {
            if (i[std::size_t(k)] > 1e37) {
                ++skipped;
                continue;
            }
            lo = std::min(lo, i[std::size_t(k)]);
            hi = std::max(hi, i[std::size_t(k)]);
            sum += i[std::size_t(k)];
            squares += i[std::size_t(k)] * i[std::size_t(k)];
            ++n;
            charge += k < b ? i[std::size_t(k)] * 1000.0 : 0.0;
        }
        const SeriesStats s = longSums.stats(longer, SmCurrent, t0 + 1000.0 * a, t0 + 1000.0 * b);
        EXPECT_EQ(n, s.readings);
        EXPECT_EQ(skipped, s.skipped);
        if (n > 0) {
            EXPECT_EQ(lo, s.min);
            EXPECT_EQ(hi, s.max);
            EXPECT_NEAR(sum / double(n), s.mean, 1e-9);
            EXPECT_NEAR(std::sqrt(squares / double(n)), s.rms, 1e-9);
        }
        const HeldSums held = longSums.held(longer, t0 + 1000.0 * a, t0 + 1000.0 * b);
        EXPECT_NEAR(charge / 3.6e6, held.charge_mAh, 1e-9);
        EXPECT_EQ(skipped, held.skipped);
        EXPECT_EQ(1u, longSums.stats(longer, SmVoltage, t0 + 1000.0 * a, t0 + 1000.0 * a).readings);
    }
}

// An overrange reading (what an SMU answers out of range) or a NaN: read as "overrange" at the
// cursor by the readout, left out of the charge and energy between the cursors and counted.
TEST(CursorValues, OverrangeSamplesAreNeitherIntegratedNorAveraged) {
    Recording r;
    const double i[] = {500, 9.91e37, NAN, -500, -500};
    for (int k = 0; k < 5; ++k)
        r.addSmSample(t0 + 1000 * k, k == 2 ? 9.91e37 : 3800, i[k]);
    CursorSums sums;
    const CursorDifference d = cursorDifference(r, sums, t0, t0 + 4000);
    ASSERT_TRUE(d.charge_mAh && d.energy_mWh);
    EXPECT_NEAR((500 - 500) / 3600.0, *d.charge_mAh, 1e-12);
    EXPECT_NEAR((500 * 3.8 - 500 * 3.8) / 3600.0, *d.energy_mWh, 1e-12);
    EXPECT_EQ(2u, d.skipped);
    EXPECT_EQ(2u, d.stats[SmCurrent].skipped);
    EXPECT_DOUBLE_EQ(-500.0 / 3, d.stats[SmCurrent].mean);
    EXPECT_EQ(3800, d.stats[SmVoltage].max);
    EXPECT_FALSE(isMeasured(*cursorValues(r, nullptr, t0 + 1500).values[SmCurrent]));
}
