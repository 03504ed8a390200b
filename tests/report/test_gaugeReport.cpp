// The report's analysis on synthetic logs with a known gauge error.
#include "gaugeReport.h"
#include "syntheticBench.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>

using report::SocFigure;
using reporttest::BenchShape;
using reporttest::GaugeError;

namespace {

const report::FigureResult& nominal(const report::Result& r) {
    return r.figures[std::size_t(SocFigure::Normalized)];
}

struct ErrorCase {
    const char* name;
    GaugeError error;
    double mcuPeriod_s;
    bool wallClock;
    double atFull_pp, atEmpty_pp, maxAbs_pp, fitOffset_pp, fitGain;
};

class KnownError : public ::testing::TestWithParam<ErrorCase> {};

} // namespace

TEST_P(KnownError, ReportFindsTheSetError) {
    const ErrorCase& c = GetParam();
    BenchShape shape;
    shape.mcuPeriod_s = c.mcuPeriod_s;
    shape.wallClock = c.wallClock;
    const auto bench = reporttest::makeSynthetic(shape, c.error);
    report::Options options;
    if (!c.wallClock)
        options.mcuPeriod_s = c.mcuPeriod_s;
    const report::Result r = report::analyze(bench.sm, bench.mcu, options);

    EXPECT_NEAR(r.fullTime_s, bench.fullTime_s, 1e-9);
    EXPECT_NEAR(r.emptyTime_s, bench.emptyTime_s, 1e-9);
    EXPECT_NEAR(r.measuredCapacity_mAh, bench.capacity_mAh, 0.5);
    const auto& f = nominal(r);
    EXPECT_NEAR(f.errorAtFull_pp, c.atFull_pp, 0.05);
    EXPECT_NEAR(f.errorAtEmpty_pp, c.atEmpty_pp, 0.05);
    EXPECT_NEAR(f.maxAbsError_pp, c.maxAbs_pp, 0.05);
    EXPECT_NEAR(f.fitOffset_pp, c.fitOffset_pp, 0.1);
    EXPECT_NEAR(f.fitGain, c.fitGain, 0.002);
    // The customized figure is the nominal one plus 1 pp; the smooth one rounds it.
    const auto& cus = r.figures[std::size_t(SocFigure::Customized)];
    EXPECT_NEAR(cus.errorAtEmpty_pp, c.atEmpty_pp + 1.0, 0.05);
    EXPECT_NEAR(r.figures[std::size_t(SocFigure::Smooth)].errorAtEmpty_pp, c.atEmpty_pp, 0.55);
    EXPECT_NEAR(f.mcuFullCapacity_mAh, std::round(3000 / c.error.gain), 0.5);
    EXPECT_LT(r.currentMismatch_mA, 2.0) << "the logs are aligned";
    EXPECT_EQ(r.mcuPeriodAssumed, false);
    EXPECT_NE(r.alignment.find(c.wallClock ? "wall-clock" : "common end"), std::string::npos) << r.alignment;
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, KnownError,
    ::testing::Values(
        ErrorCase{"none", {}, 1.0, false, 0, 0, 0, 0, 1},
        ErrorCase{"offset", {2.5, 1.0}, 1.0, false, 2.5, 2.5, 2.5, 2.5, 1},
        ErrorCase{"gain", {0, 1.04}, 1.0, false, 4.0, 0, 4.0, 0, 1.04},
        ErrorCase{"offsetAndGain", {-1.5, 0.97}, 0.5, false, -4.5, -1.5, 4.5, -1.5, 0.97},
        ErrorCase{"slowFrames", {1.0, 1.0}, 2.0, false, 1.0, 1.0, 1.0, 1.0, 1},
        ErrorCase{"wallClock", {-2.0, 1.02}, 0.25, true, 0.0, -2.0, 2.0, -2.0, 1.02}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GaugeReport, AJumpShowsAsTheMaximumAfterIt) {
    BenchShape shape;
    auto probe = reporttest::makeSynthetic(shape, {});
    const double jumpAt = (probe.fullTime_s + probe.emptyTime_s) / 2 + 600;
    const auto bench = reporttest::makeSynthetic(shape, {0, 1, 4.0, jumpAt});
    const report::Result r = report::analyze(bench.sm, bench.mcu, {1.0});
    const auto& f = nominal(r);
    EXPECT_NEAR(f.maxAbsError_pp, 4.0, 0.02);
    EXPECT_GE(f.maxAbsErrorAt_s, jumpAt - 1);
    EXPECT_NEAR(f.errorAtFull_pp, 0.0, 0.02);
    EXPECT_NEAR(f.errorAtEmpty_pp, 4.0, 0.02);
    // Over time: none before the jump, 4 pp after it.
    for (const auto& p : r.errors) {
        if (p.time_s < r.fullTime_s || p.time_s > r.emptyTime_s)
            continue;
        EXPECT_NEAR(p.error_pp[0], p.time_s >= jumpAt ? 4.0 : 0.0, 0.02) << p.time_s;
    }
    const double fraction = (r.emptyTime_s - jumpAt) / (r.emptyTime_s - r.fullTime_s);
    EXPECT_NEAR(f.meanError_pp, 4.0 * fraction, 0.05);
    EXPECT_NEAR(f.rmsError_pp, 4.0 * std::sqrt(fraction), 0.05);
}

TEST(GaugeReport, TheMcuPeriodOfAWorkbookIsEstimatedFromTheCurrents) {
    for (double period : {0.5, 1.0, 2.0, 1.0 / 174.5}) {
        SCOPED_TRACE(period);
        BenchShape shape;
        shape.mcuPeriod_s = period;
        const auto bench = reporttest::makeSynthetic(shape, {1.0, 1.0});
        const report::Result r = report::analyze(bench.sm, bench.mcu, {});
        EXPECT_TRUE(r.mcuPeriodEstimated);
        EXPECT_FALSE(r.mcuPeriodAssumed);
        EXPECT_NEAR(r.mcuPeriod_s, period, period * 2e-4);
        EXPECT_NE(r.alignment.find("estimated"), std::string::npos) << r.alignment;
        EXPECT_NEAR(nominal(r).errorAtEmpty_pp, 1.0, 0.05);
        EXPECT_NEAR(nominal(r).errorAtFull_pp, 1.0, 0.05);
    }
}

TEST(GaugeReport, AWrongMcuPeriodShowsInTheCurrentCheck) {
    BenchShape shape;
    shape.mcuPeriod_s = 0.5;
    const auto bench = reporttest::makeSynthetic(shape, {});
    const report::Result right = report::analyze(bench.sm, bench.mcu, {0.5});
    const report::Result wrong = report::analyze(bench.sm, bench.mcu, {1.0});
    EXPECT_NE(wrong.alignment.find("(given)"), std::string::npos) << wrong.alignment;
    EXPECT_LT(right.currentMismatch_mA, 2.0);
    EXPECT_GT(wrong.currentMismatch_mA, 50.0);
}

TEST(GaugeReport, WithoutMatchingCurrentsTheMcuPeriodIsAssumed) {
    BenchShape shape;
    shape.mcuPeriod_s = 0.5;
    auto bench = reporttest::makeSynthetic(shape, {});
    // An MCU that measures a load of its own: a pulse pattern unrelated to the SMU's steps.
    for (std::size_t k = 0; k < bench.mcu.samples.size(); ++k)
        bench.mcu.samples[k].icell_mA = k % 120 < 20 ? -1500 : -500;
    const report::Result r = report::analyze(bench.sm, bench.mcu, {});
    EXPECT_TRUE(r.mcuPeriodAssumed);
    EXPECT_EQ(r.mcuPeriod_s, 1.0);
    EXPECT_NE(r.alignment.find("assumed: no period matches the two currents"), std::string::npos) << r.alignment;
}

TEST(GaugeReport, RefusesLogsThatDoNotOverlap) {
    BenchShape shape;
    shape.wallClock = true;
    auto bench = reporttest::makeSynthetic(shape, {});
    // The MCU's frames a day later than the test.
    for (auto& s : bench.mcu.samples)
        s.time_s += 86400.0;
    try {
        report::analyze(bench.sm, bench.mcu);
        FAIL() << "not refused";
    } catch (const report::RefusedError& e) {
        EXPECT_NE(std::string(e.what()).find("do not overlap"), std::string::npos) << e.what();
    }
}

TEST(GaugeReport, RefusesAnMcuLogThatMissesTheDischarge) {
    BenchShape shape;
    shape.wallClock = true;
    shape.mcuStart_s = 0;
    auto probe = reporttest::makeSynthetic(shape, {});
    shape.mcuEnd_s = (probe.fullTime_s + probe.emptyTime_s) / 2; // the link closed mid-discharge
    const auto bench = reporttest::makeSynthetic(shape, {});
    try {
        report::analyze(bench.sm, bench.mcu);
        FAIL() << "not refused";
    } catch (const report::RefusedError& e) {
        EXPECT_NE(std::string(e.what()).find("does not cover"), std::string::npos) << e.what();
    }
}

TEST(GaugeReport, RefusesARecordWithoutADischarge) {
    BenchShape shape;
    shape.discharge = false;
    const auto bench = reporttest::makeSynthetic(shape, {});
    try {
        report::analyze(bench.sm, bench.mcu);
        FAIL() << "not refused";
    } catch (const report::RefusedError& e) {
        EXPECT_NE(std::string(e.what()).find("no full-to-empty discharge"), std::string::npos) << e.what();
    }
}

TEST(GaugeReport, RefusesADischargeThatStopsShortOfEmpty) {
    BenchShape shape;
    auto bench = reporttest::makeSynthetic(shape, {});
    // Cut the record an hour into the discharge: it never reaches the cut-off.
    const double cut = bench.fullTime_s + 600 + 3600;
    auto& s = bench.sm.samples;
    s.erase(std::remove_if(s.begin(), s.end(), [&](const auto& x) { return x.time_s > cut; }), s.end());
    try {
        report::analyze(bench.sm, bench.mcu, {1.0});
        FAIL() << "not refused";
    } catch (const report::RefusedError& e) {
        EXPECT_NE(std::string(e.what()).find("empty needs"), std::string::npos) << e.what();
    }
}

TEST(GaugeReport, TextAndCsvCarryTheFigures) {
    const auto bench = reporttest::makeSynthetic({}, {2.5, 1.0});
    const report::Result r = report::analyze(bench.sm, bench.mcu, {});
    const std::string text = report::summaryText(r, bench.sm, bench.mcu);
    EXPECT_NE(text.find("common end"), std::string::npos) << text;
    EXPECT_NE(text.find("every 1.0000 s (estimated"), std::string::npos) << text;
    EXPECT_NE(text.find("NomSOC(%)"), std::string::npos) << text;
    EXPECT_NE(text.find("+2.50"), std::string::npos) << text;
    std::ostringstream csv;
    report::writeErrorCsv(r, csv);
    std::istringstream lines(csv.str());
    std::string header, line;
    std::getline(lines, header);
    EXPECT_EQ(header, "time_s,reference_soc_pct,NomSOC_pct,NomSOC_error_pp,CusSOC_pct,CusSOC_error_pp,"
                      "SmoothSOC_pct,SmoothSOC_error_pp");
    std::size_t rows = 0;
    while (std::getline(lines, line)) {
        ++rows;
        double t, ref, nom, err;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &t, &ref, &nom, &err), 4) << line;
        EXPECT_NEAR(nom - ref, err, 1e-9);
    }
    EXPECT_EQ(rows, r.errors.size());
}
