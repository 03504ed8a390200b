#pragma once
// What a reported discharge of a record (recordPairs.h, cellRecords.h) must show: the gauge's
// set error (NomSOC +3 pp, CusSOC x0.95, SmoothSOC exact) within 0.5 pp and the true capacity
// within 1 %.
#include "gaugeReport.h"
#include "recordPairs.h"

#include <gtest/gtest.h>

namespace reporttest {

inline void expectRightFigures(const report::Cycle& c, const CycleTruth& truth) {
    EXPECT_NEAR(c.measuredCapacity_mAh, truth.capacity_mAh, truth.capacity_mAh * 0.01);
    const auto& nom = c.figures[0];
    const auto& cus = c.figures[1];
    const auto& smooth = c.figures[2];
    EXPECT_NEAR(nom.errorAtFull_pp, 3.0, 0.5);
    EXPECT_NEAR(nom.errorAtEmpty_pp, 3.0, 0.5);
    EXPECT_NEAR(nom.maxAbsError_pp, 3.0, 0.5);
    EXPECT_NEAR(nom.fitOffset_pp, 3.0, 0.5);
    EXPECT_NEAR(cus.errorAtFull_pp, -5.0, 0.5);
    EXPECT_NEAR(cus.errorAtEmpty_pp, 0.0, 0.5);
    EXPECT_NEAR(cus.fitGain, 0.95, 0.005);
    EXPECT_NEAR(smooth.maxAbsError_pp, 0.0, 0.5);
    EXPECT_NEAR(c.fullTime_s - c.emptyTime_s, truth.fullTime_s - truth.emptyTime_s, 5.0);
}

} // namespace reporttest
