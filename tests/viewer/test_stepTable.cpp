// The step table against a journal, summed by hand: charge and energy by the report's rule
// (each sample's current held until the next sample), durations from P line to P line, the
// end values of each step's last sample, a step without samples; and its CSV.
#include "journalFollower.h"
#include "journalText.h"
#include "plotGaps.h"
#include "stepTable.h"
#include "testState.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sstream>

using namespace viewer;
using namespace viewer::test;

namespace {
const std::int64_t t0 = 1798148700000;
}

TEST(StepTable, ChargeEnergyAndEndValuesPerStep) {
    QTemporaryDir dir;
    append(
        dir.filePath("s-SmData.journal").toStdString(),
        header("SmData", "s-SmData") +
            stepLine(t0, 4, 1, "constant current 1000 mA, until above 4200 mV") +
            sampleLine(t0, 4, 1, 0, "3700", "1000") +
            sampleLine(t0 + 1000, 4, 1, 1, "3710", "1000") +
            sampleLine(t0 + 2000, 4, 1, 2, "3720", "500") + stepLine(t0 + 2500, 4, 2, "rest 2 s") +
            sampleLine(t0 + 3000, 4, 2, 3, "3600", "-1") +
            sampleLine(t0 + 4000, 4, 2, 4, "3601", "-1") + stepLine(t0 + 5000, 4, 3, "rest 0 s") +
            "E " + std::to_string(t0 + 6000) + " finished\n");
    JournalFollower follower(dir.path().toStdString());
    Recording rec;
    follower.poll(rec, true);
    const std::vector<StepRow> rows = stepTable(rec);
    ASSERT_EQ(rows.size(), 3u);

    // Step 1: 1000 mA for 2 s, then 500 mA until the next step's first sample at 3 s.
    EXPECT_EQ(rows[0].step, 1);
    EXPECT_EQ(rows[0].samples, 3u);
    EXPECT_DOUBLE_EQ(rows[0].duration_s, 2.5);
    EXPECT_NEAR(rows[0].charge_mAh, 2500.0 / 3600, 1e-12);
    EXPECT_NEAR(rows[0].energy_mWh, (3700.0 + 3710.0 + 3720.0 * 0.5) / 3600, 1e-12);
    EXPECT_EQ(rows[0].endVoltage_mV, 3720);
    EXPECT_EQ(rows[0].endCurrent_mA, 500);
    // Step 2: -1 mA from its first to its last sample; nothing follows its last one.
    EXPECT_DOUBLE_EQ(rows[1].duration_s, 2.5);
    EXPECT_NEAR(rows[1].charge_mAh, -1.0 / 3600, 1e-12);
    EXPECT_NEAR(rows[1].energy_mWh, -3.6 / 3600, 1e-12);
    EXPECT_EQ(rows[1].endVoltage_mV, 3601);
    // Step 3: no sample; it lasts to the test's end.
    EXPECT_EQ(rows[2].samples, 0u);
    EXPECT_DOUBLE_EQ(rows[2].duration_s, 1);
    EXPECT_EQ(rows[2].charge_mAh, 0);
    EXPECT_TRUE(std::isnan(rows[2].endVoltage_mV));

    std::ostringstream csv;
    writeStepTableCsv(rows, csv);
    // Starts to the millisecond: step 2 begins half a second after a sample.
    const std::string start = localTimeText(double(t0)) + ".000";
    EXPECT_EQ(csv.str(),
              "Step,Description,Start,Duration (s),Charge (mAh),Energy (mWh),End VCELL (mV),"
              "End ICELL (mA),Samples\n"
              "1,\"constant current 1000 mA, until above 4200 mV\"," +
                  start +
                  ",2.5,0.694,2.575,3720,500,3\n"
                  "2,rest 2 s," +
                  localTimeText(double(t0 + 2000)) + ".500" +
                  ",2.5,0,-0.001,3601,-1,2\n"
                  "3,rest 0 s," +
                  localTimeText(double(t0 + 5000)) + ".000,1,0,0,,,0\n");
}

// A line is broken only where its log's rows are further apart than gapPeriods of their period.
TEST(PlotGaps, ALogsPausesBreakTheLine) {
    std::vector<double> x;
    for (int i = 0; i < 100; ++i)
        x.push_back(i * 1000.0);
    for (int i = 0; i < 100; ++i)
        x.push_back(200000.0 + i * 1000.0);
    x.push_back(299000.0 + 4900); // within five periods: no gap
    PlotGaps gaps;
    gaps.update(x, 1);
    EXPECT_EQ(gaps.threshold(), 5000);
    ASSERT_EQ(gaps.before().size(), 1u);
    EXPECT_EQ(gaps.before()[0], 99000);
    EXPECT_EQ(gaps.after()[0], 200000);
    std::vector<PlotPoint> points;
    for (double t : x)
        points.push_back({t, 1});
    EXPECT_EQ(gaps.breaks(points, 10), std::vector<std::size_t>{100});
    // Decimated points that straddle the gap from within buckets still break there.
    const std::vector<PlotPoint> decimated = {{10000, 1}, {90000, 2}, {210000, 1}, {290000, 2}};
    EXPECT_EQ(gaps.breaks(decimated, 10), std::vector<std::size_t>{2});
    EXPECT_TRUE(gaps.breaks(decimated, 0).empty());
    // Rows arriving later are looked at as they come.
    x.push_back(400000);
    gaps.update(x, 1);
    EXPECT_EQ(gaps.before().size(), 2u);
}
