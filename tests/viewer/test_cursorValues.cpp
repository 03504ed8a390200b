// The cursor's readings from the full-resolution rows: values at a row, held between rows, at
// the ends; the charge and energy between two cursors against sums made by hand; the rows the
// keyboard steps to.
#include "cursorValues.h"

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
        const CursorDifference d = cursorDifference(r, t0 + c.a_s * 1000, t0 + c.b_s * 1000);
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
    EXPECT_FALSE(cursorDifference(r, t0 + 5000, t0 + 9000).charge_mAh);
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
