// The viewer's "Accuracy" view on followed journals: a bench whose gauge reads 3 percentage
// points high gives that error; a record without a discharge, or one log only, gives the
// reason instead.
#include "accuracyDialog.h"
#include "journalText.h"
#include "mcuDataLog.h"
#include "smDataLog.h"
#include "syntheticBench.h"
#include "viewerWindow.h"

#include <QTemporaryDir>
#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

using namespace sourcemeter;

using namespace viewer;
using namespace viewer::test;

namespace {

std::string number(double v) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::int64_t ms(double s) {
    return std::llround(s * 1000.0);
}

std::vector<int> frameWords(const report::McuSample& s) {
    std::vector<int> w(32, 0);
    w[1] = int(s.vcell_mV);
    w[2] = int(s.icell_mA);
    for (int f = 0; f < 3; ++f)
        w[std::size_t(6 + f)] = int(std::lround(s.soc_pct[std::size_t(f)] * 10));
    w[10] = int(s.fullCapacity_mAh[0]);
    w[11] = int(s.fullCapacity_mAh[1]);
    return w;
}

// Writes the synthetic logs as the journals of a running test.
void writeJournals(const reporttest::Synthetic& bench, const QTemporaryDir& dir) {
    std::string sm = header("SmData", "2027-01-15-08-00-SmData") +
                     stepLine(ms(bench.sm.samples.front().time_s), 4, 1, "synthetic bench");
    std::int64_t n = 0;
    for (const auto& s : bench.sm.samples)
        sm += sampleLine(ms(s.time_s), 4, 1, n++, number(s.vcell_mV), number(s.icell_mA));
    append(dir.filePath("2027-01-15-08-00-SmData.journal").toStdString(), sm);
    std::string mcu = header("McuData", "2027-01-15-08-00-McuData");
    for (const auto& s : bench.mcu.samples) {
        std::string line = "F " + std::to_string(ms(s.time_s));
        for (int v : frameWords(s))
            line += " " + std::to_string(v);
        mcu += line + "\n";
    }
    append(dir.filePath("2027-01-15-08-00-McuData.journal").toStdString(), mcu);
}

void follow(ViewerWindow& window, const QTemporaryDir& dir) {
    window.followFolder(dir.path());
    for (int i = 0; i < 50; ++i)
        window.pollNow();
}

// The mean error of a figure's line in the report's table.
double meanError(const std::string& text, const std::string& figure) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, max, at, rms, mean;
        fields >> name >> max >> at >> rms >> mean;
        if (name == figure)
            return std::stod(mean);
    }
    return NAN;
}

} // namespace

TEST(AccuracyView, GivesTheGaugesErrorOnFollowedJournals) {
    reporttest::BenchShape shape;
    shape.wallClock = true;
    reporttest::GaugeError error;
    error.offset_pp = 3.0;
    const reporttest::Synthetic bench = reporttest::makeSynthetic(shape, error);
    QTemporaryDir dir;
    writeJournals(bench, dir);
    ViewerWindow window;
    follow(window, dir);
    ASSERT_EQ(window.recording().rowCount(Source::Sm), bench.sm.samples.size());
    ASSERT_EQ(window.recording().rowCount(Source::Mcu), bench.mcu.samples.size());

    const AccuracyOutcome outcome = window.showAccuracy();
    ASSERT_TRUE(outcome.made) << outcome.text;
    EXPECT_NEAR(meanError(outcome.text, "NomSOC(%)"), 3.0, 0.1) << outcome.text;
    EXPECT_NEAR(meanError(outcome.text, "CusSOC(%)"), 4.0, 0.1) << outcome.text;
    auto* dialog = window.findChild<AccuracyDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->text().toStdString(), outcome.text);
}

TEST(AccuracyView, SaysWhyThereIsNoReport) {
    reporttest::BenchShape shape;
    shape.wallClock = true;
    shape.discharge = false;
    QTemporaryDir noDischarge;
    writeJournals(reporttest::makeSynthetic(shape, {}), noDischarge);
    ViewerWindow window;
    follow(window, noDischarge);
    const AccuracyOutcome refused = window.showAccuracy();
    EXPECT_FALSE(refused.made);
    EXPECT_EQ(refused.text.rfind("No accuracy report: ", 0), 0u) << refused.text;

    QTemporaryDir onlySm;
    append(onlySm.filePath("x-SmData.journal").toStdString(),
           header("SmData", "x") + sampleLine(1798148700000, 1, 1, 0, "3700", "1"));
    follow(window, onlySm);
    const AccuracyOutcome missing = window.showAccuracy();
    EXPECT_FALSE(missing.made);
    EXPECT_NE(missing.text.find("no McuData"), std::string::npos) << missing.text;
}

// The same on finished workbooks, written by the logs' own writers: the report aligns them by
// their common end.
TEST(AccuracyView, GivesTheGaugesErrorOnOpenedWorkbooks) {
    reporttest::GaugeError error;
    error.offset_pp = -2.0;
    const reporttest::Synthetic bench = reporttest::makeSynthetic({}, error);
    QTemporaryDir dir;
    std::vector<SmDataLog::Row> rows;
    for (const auto& s : bench.sm.samples)
        rows.push_back({std::int64_t(std::llround(s.time_s)), s.vcell_mV, s.icell_mA});
    const std::string sm = dir.filePath("2027-01-15-08-00-SmData.xlsx").toStdString();
    writeSmDataWorkbook(sm, rows);
    mcu::McuDataLog log("2027-01-15-08-00");
    for (const auto& s : bench.mcu.samples) {
        mcu::FrameWords words{};
        const std::vector<int> w = frameWords(s);
        for (std::size_t k = 0; k < words.size(); ++k)
            words[k] = std::int16_t(w[k]);
        log.append(words);
    }
    const std::string mcuFile = log.save(dir.path().toStdString()).at(0);
    ViewerWindow window(1.0);
    QString problem;
    ASSERT_TRUE(window.openWorkbooks({QString::fromStdString(sm), QString::fromStdString(mcuFile)},
                                     &problem))
        << problem.toStdString();
    const AccuracyOutcome outcome = window.showAccuracy();
    ASSERT_TRUE(outcome.made) << outcome.text;
    EXPECT_NEAR(meanError(outcome.text, "NomSOC(%)"), -2.0, 0.2) << outcome.text;
}
