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

// The one discharge of a synthetic record, which must be reported.
const report::Cycle& onlyCycle(const report::Result& r) {
    EXPECT_EQ(r.cycles.size(), 1u);
    EXPECT_TRUE(r.cycles.at(0).reported) << r.cycles.at(0).refusal;
    return r.cycles.at(0);
}

const report::FigureResult& nominal(const report::Result& r) {
    return onlyCycle(r).figures[std::size_t(SocFigure::Normalized)];
}

std::string refusalOf(const reporttest::Synthetic& bench, const report::Options& options = {}) {
    try {
        const report::Result r = report::analyze(bench.sm, bench.mcu, options);
        return "not refused:\n" + report::summaryText(r, bench.sm, bench.mcu);
    } catch (const report::RefusedError& e) {
        return e.what();
    }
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

    const report::Cycle& cycle = onlyCycle(r);
    EXPECT_NEAR(cycle.fullTime_s, bench.fullTime_s, 1e-9);
    EXPECT_NEAR(cycle.emptyTime_s, bench.emptyTime_s, 1e-9);
    EXPECT_NEAR(cycle.measuredCapacity_mAh, bench.capacity_mAh, 0.5);
    const auto& f = nominal(r);
    EXPECT_NEAR(f.errorAtFull_pp, c.atFull_pp, 0.05);
    EXPECT_NEAR(f.errorAtEmpty_pp, c.atEmpty_pp, 0.05);
    EXPECT_NEAR(f.maxAbsError_pp, c.maxAbs_pp, 0.05);
    EXPECT_NEAR(f.fitOffset_pp, c.fitOffset_pp, 0.1);
    EXPECT_NEAR(f.fitGain, c.fitGain, 0.002);
    // The customized figure is the nominal one plus 1 pp; the smooth one rounds it.
    const auto& cus = cycle.figures[std::size_t(SocFigure::Customized)];
    EXPECT_NEAR(cus.errorAtEmpty_pp, c.atEmpty_pp + 1.0, 0.05);
    EXPECT_NEAR(cycle.figures[std::size_t(SocFigure::Smooth)].errorAtEmpty_pp, c.atEmpty_pp, 0.55);
    EXPECT_NEAR(f.mcuFullCapacity_mAh, std::round(3000 / c.error.gain), 0.5);
    EXPECT_LT(cycle.currentMismatch_mA, 2.0) << "the logs are aligned";
    EXPECT_EQ(r.alignment.method, c.wallClock ? "wall clock" : "current steps") << r.alignment.text;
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
    const report::Cycle& c = onlyCycle(r);
    const auto& f = nominal(r);
    EXPECT_NEAR(f.maxAbsError_pp, 4.0, 0.02);
    EXPECT_GE(f.maxAbsErrorAt_s, jumpAt - 1);
    EXPECT_NEAR(f.errorAtFull_pp, 0.0, 0.02);
    EXPECT_NEAR(f.errorAtEmpty_pp, 4.0, 0.02);
    // Over time: none before the jump, 4 pp after it.
    // (The frame next to the jump may sit on either side of it: frames are placed from the steps
    // of the current, to within half a frame.)
    for (const auto& p : c.errors) {
        if (std::fabs(p.time_s - jumpAt) > 1.0) {
            EXPECT_NEAR(p.error_pp[0], p.time_s >= jumpAt ? 4.0 : 0.0, 0.02) << p.time_s;
        }
    }
    const double fraction = (c.emptyTime_s - jumpAt) / (c.emptyTime_s - c.fullTime_s);
    EXPECT_NEAR(f.meanError_pp, 4.0 * fraction, 0.05);
    EXPECT_NEAR(f.rmsError_pp, 4.0 * std::sqrt(fraction), 0.05);
}

// A workbook carries no clock: the MCU's frame period and its place come from the steps of the
// current, at any rate from the full line rate to a frame every few seconds, also when the MCU
// log starts late (after the charge began) or ends early (after empty, before the SMU's end).
TEST(GaugeReport, TheMcuPeriodAndPlaceOfAWorkbookComeFromTheCurrentSteps) {
    struct Case {
        double period_s, start_s, endBeforeSmEnd_s;
    };
    for (const Case c : {Case{0.5, -120, 0}, Case{1.0 / 174.5, -120, 0}, Case{4.0, -120, 0}, Case{0.5, 7000, 0},
                         Case{1.0, -120, 200}, Case{2.0, 7000, 250}}) {
        SCOPED_TRACE(::testing::Message() << "period " << c.period_s << " start " << c.start_s << " end early "
                                          << c.endBeforeSmEnd_s);
        BenchShape shape;
        shape.mcuPeriod_s = c.period_s;
        shape.mcuStart_s = c.start_s;
        auto probe = reporttest::makeSynthetic(shape, {});
        shape.mcuEnd_s = probe.sm.samples.back().time_s - c.endBeforeSmEnd_s;
        const auto bench = reporttest::makeSynthetic(shape, {1.0, 1.0});
        report::Result r;
        ASSERT_NO_THROW(r = report::analyze(bench.sm, bench.mcu, {})) << refusalOf(bench);
        SCOPED_TRACE(report::summaryText(r, bench.sm, bench.mcu));
        EXPECT_TRUE(r.alignment.mcuPeriodEstimated);
        EXPECT_NEAR(r.alignment.mcuPeriod_s, c.period_s, c.period_s * 1e-3);
        EXPECT_NEAR(nominal(r).errorAtEmpty_pp, 1.0, 0.1);
        EXPECT_NEAR(nominal(r).errorAtFull_pp, 1.0, 0.1);
        EXPECT_NEAR(nominal(r).maxAbsError_pp, 1.0, 0.1);
    }
}

TEST(GaugeReport, AWrongMcuPeriodFailsTheGateWithItsFigure) {
    BenchShape shape;
    shape.mcuPeriod_s = 0.5;
    const auto bench = reporttest::makeSynthetic(shape, {});
    const report::Result right = report::analyze(bench.sm, bench.mcu, {0.5});
    EXPECT_LT(onlyCycle(right).currentMismatch_mA, 2.0);
    const std::string wrong = refusalOf(bench, {1.0});
    EXPECT_NE(wrong.find("cannot be aligned"), std::string::npos) << wrong;
    EXPECT_NE(wrong.find("check --mcu-period"), std::string::npos) << wrong;
}

TEST(GaugeReport, CurrentsThatDoNotMatchAreRefusedNotAssumed) {
    BenchShape shape;
    shape.mcuPeriod_s = 0.5;
    auto bench = reporttest::makeSynthetic(shape, {});
    // An MCU that measures a load of its own: a pulse pattern unrelated to the SMU's steps.
    for (std::size_t k = 0; k < bench.mcu.samples.size(); ++k)
        bench.mcu.samples[k].icell_mA = k % 120 < 20 ? -1500 : -500;
    const std::string why = refusalOf(bench);
    EXPECT_NE(why.find("cannot be aligned"), std::string::npos) << why;
    EXPECT_NE(why.find("give --mcu-period"), std::string::npos) << why;
}

TEST(GaugeReport, RefusesLogsThatDoNotOverlap) {
    BenchShape shape;
    shape.wallClock = true;
    auto bench = reporttest::makeSynthetic(shape, {});
    // The MCU's frames a day later than the test.
    for (auto& s : bench.mcu.samples)
        s.time_s += 86400.0;
    const std::string why = refusalOf(bench);
    EXPECT_NE(why.find("do not overlap"), std::string::npos) << why;
}

TEST(GaugeReport, RefusesAnMcuLogThatMissesTheDischarge) {
    BenchShape shape;
    shape.wallClock = true;
    shape.mcuStart_s = 0;
    auto probe = reporttest::makeSynthetic(shape, {});
    shape.mcuEnd_s = (probe.fullTime_s + probe.emptyTime_s) / 2; // the link closed mid-discharge
    const std::string why = refusalOf(reporttest::makeSynthetic(shape, {}));
    EXPECT_NE(why.find("does not cover a full-to-empty discharge"), std::string::npos) << why;
}

TEST(GaugeReport, RefusesARecordWithoutADischarge) {
    BenchShape shape;
    shape.discharge = false;
    const std::string why = refusalOf(reporttest::makeSynthetic(shape, {}));
    EXPECT_NE(why.find("no full-to-empty discharge"), std::string::npos) << why;
}

TEST(GaugeReport, RefusesADischargeThatStopsShortOfEmpty) {
    BenchShape shape;
    auto bench = reporttest::makeSynthetic(shape, {});
    // Cut the record an hour into the discharge: it never reaches the cut-off.
    const double cut = bench.fullTime_s + 600 + 3600;
    auto& s = bench.sm.samples;
    s.erase(std::remove_if(s.begin(), s.end(), [&](const auto& x) { return x.time_s > cut; }), s.end());
    const std::string why = refusalOf(bench, {1.0});
    EXPECT_NE(why.find("empty needs"), std::string::npos) << why;
}

TEST(GaugeReport, TextCsvAndJsonCarryTheFigures) {
    const auto bench = reporttest::makeSynthetic({}, {2.5, 1.0});
    const report::Result r = report::analyze(bench.sm, bench.mcu, {});
    const std::string text = report::summaryText(r, bench.sm, bench.mcu);
    EXPECT_NE(text.find("by the steps of the current"), std::string::npos) << text;
    EXPECT_NE(text.find("every 1.0000 s (found from the steps)"), std::string::npos) << text;
    EXPECT_NE(text.find("Quality gate passed"), std::string::npos) << text;
    EXPECT_NE(text.find("NomSOC(%)"), std::string::npos) << text;
    EXPECT_NE(text.find("+2.50"), std::string::npos) << text;
    std::ostringstream csv;
    report::writeErrorCsv(r, csv);
    std::istringstream lines(csv.str());
    std::string header, line;
    std::getline(lines, header);
    EXPECT_EQ(header, "time_s,reference_soc_pct,NomSOC_pct,NomSOC_error_pp,CusSOC_pct,CusSOC_error_pp,"
                      "SmoothSOC_pct,SmoothSOC_error_pp,discharge");
    std::size_t rows = 0;
    while (std::getline(lines, line)) {
        ++rows;
        double t, ref, nom, err;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &t, &ref, &nom, &err), 4) << line;
        EXPECT_NEAR(nom - ref, err, 1e-9);
    }
    EXPECT_EQ(rows, onlyCycle(r).errors.size());
}
