// "Compare..." in the window, offscreen: a finished record read off the GUI thread and drawn
// over the followed one in lighter colours of the same hues, at its start or at its full
// point; its legend entries in the exported picture, its series in the exported CSV; removed
// again; not drawn at all when aligned at full without a full point; an unreadable log leaves
// the view as it was.
#include "chartPanel.h"
#include "compareFixtures.h"
#include "comparePanel.h"
#include "viewerWindow.h"
#include "waitFor.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtCharts/QLineSeries>
#include <gtest/gtest.h>

using namespace viewer;
using namespace viewer::test;
using namespace viewer::test::compared;

namespace {

// The followed test: a charge at 1500 mA and then at 4150 mV tapering to 100 mA for 30 s, then
// a discharge; full 30 s after its start.
const std::int64_t shownStart = 1798148700000;
const double shownFull = double(shownStart) + 30000;

// Samples [from, to) of it; the header and step with the first.
void writeShownJournal(const QTemporaryDir& dir, int from = 0, int to = 60) {
    std::string text = from > 0 ? std::string()
                                : header("SmData", "2026-12-24-21-45-SmData") +
                                      stepLine(shownStart, 4, 1, "charge");
    for (int i = from; i < to; ++i)
        text += sampleLine(shownStart + i * 1000, 4, 1, i, std::to_string(int(shownVoltage(i))),
                           std::to_string(int(shownCurrent(i))));
    append(dir.filePath("2026-12-24-21-45-SmData.journal").toStdString(), text);
}

QString labelText(const ViewerWindow& w, const char* name) {
    auto* label = w.findChild<QLabel*>(name);
    return label ? label->text() : QString("(no label %1)").arg(name);
}

// Starts the read and waits for its outcome; the read runs while the window goes on.
bool compare(ViewerWindow& window, const QStringList& paths) {
    ComparePanel* panel = window.comparePanel();
    if (!window.compareWith(paths))
        return false;
    // Off the GUI thread: still reading when the call returns, and a second read is refused.
    EXPECT_TRUE(panel->busy());
    EXPECT_FALSE(window.compareWith(paths));
    EXPECT_TRUE(labelText(window, "labelCompare").startsWith("Reading "));
    return testsupport::waitFor([panel] { return !panel->busy(); }, 60000);
}

bool hasPoint(const QtCharts::QLineSeries* line, double x, double y) {
    return line->pointsVector().contains(QPointF(x, y));
}

QStringList csvLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

bool legendHas(const QImage& image, int chartHeight, QColor colour) {
    for (int y = chartHeight; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

struct Fixture {
    QTemporaryDir shownDir, comparedDir;
    std::string sm, mcu;
    ViewerWindow window;
    explicit Fixture(int comparedSamples = 40) {
        writeShownJournal(shownDir);
        writeComparedJournals(comparedDir.path().toStdString(), &sm, &mcu, comparedSamples);
        window.resize(1200, 760);
        window.show();
        window.followFolder(shownDir.path());
        window.pollNow();
    }
    QStringList paths() const { return {QString::fromStdString(sm), QString::fromStdString(mcu)}; }
};

} // namespace

TEST(CompareView, DrawsTheRecordAtStartOrAtFullAndRemovesIt) {
    Fixture f;
    ChartPanel* chart = f.window.chartPanel();
    ASSERT_TRUE(compare(f.window, f.paths()));
    ComparePanel* panel = f.window.comparePanel();
    ASSERT_TRUE(panel->drawn()) << labelText(f.window, "labelProblems").toStdString();
    const CompareOverlay& overlay = chart->overlay();

    // At start: its sample 20 (its full point) 20 s after the shown record's first sample, its
    // frame 20.5 s after its start as far after the shown start; the frame before it left out.
    EXPECT_TRUE(hasPoint(overlay.line(SmVoltage), double(shownStart) + 20000, voltage(20)));
    EXPECT_TRUE(hasPoint(overlay.line(McuVoltage), double(shownStart) + 20500, 4105));
    EXPECT_EQ(overlay.pointCount(McuVoltage), 2);
    EXPECT_EQ(overlay.pointCount(SmCurrent), 40);
    EXPECT_TRUE(labelText(f.window, "labelCompare").contains("aligned at start"));
    // Lighter colours of the same hues, named after their files.
    for (int s : {int(SmVoltage), int(McuCurrent)}) {
        const QColor own = chart->seriesColour(s), light = overlay.colour(s);
        EXPECT_NEAR(light.hsvHue(), own.hsvHue(), 2) << s;
        EXPECT_GT(light.lightness(), own.lightness() + 40) << s;
        EXPECT_EQ(overlay.line(s)->pen().color(), light);
    }
    EXPECT_EQ(overlay.name(SmVoltage), "SMU VCELL(mV) (compare: 2026-12-09-20-00-SmData.journal)");
    EXPECT_EQ(overlay.name(McuSmoothSoc),
              "MCU SmoothSOC(%) (compare: 2026-12-09-20-00-McuData.journal)");

    // At full: its full point on the shown record's.
    panel->setAlignment(CompareAlignment::Full);
    EXPECT_EQ(f.window.findChild<QComboBox*>("comboCompareAlignment")->currentIndex(), 1);
    EXPECT_TRUE(hasPoint(overlay.line(SmVoltage), shownFull, voltage(20)));
    EXPECT_TRUE(hasPoint(overlay.line(McuVoltage), shownFull + 500, 4105));
    EXPECT_EQ(overlay.shift_ms(), shownFull - fullMs);
    EXPECT_TRUE(labelText(f.window, "labelCompare").contains("aligned at full point"));

    // The exports: its legend entries below the chart, its series in the CSV under its names,
    // at the times where they are drawn.
    const int chartHeight = chart->findChild<QtCharts::QChartView*>()->height();
    const QImage picture(f.window.exportPngTo(f.shownDir.filePath("with")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(legendHas(picture, chartHeight, overlay.colour(SmVoltage)));
    EXPECT_TRUE(legendHas(picture, chartHeight, overlay.colour(McuNomSoc)));
    const QStringList lines = csvLines(f.window.exportCsvTo(f.shownDir.filePath("with")));
    ASSERT_GT(lines.size(), 1);
    const QStringList headings = lines[0].split(',');
    ASSERT_EQ(headings.size(), 2 + 2 * seriesCount) << lines[0].toStdString();
    const int column = int(headings.indexOf(overlay.name(SmVoltage)));
    const int mcuColumn = int(headings.indexOf(overlay.name(McuVoltage)));
    ASSERT_GT(column, 0);
    ASSERT_GT(mcuColumn, 0);
    int found = 0;
    for (const QString& line : lines) {
        const QStringList cells = line.split(',');
        if (cells[1] == QString::number(qint64(shownFull))) {
            EXPECT_EQ(cells[column], QString::number(voltage(20)));
            EXPECT_EQ(cells[2], "3900") << "the shown record's own sample";
            ++found;
        }
        if (cells[1] == QString::number(qint64(shownFull + 500))) {
            EXPECT_EQ(cells[mcuColumn], "4105");
            ++found;
        }
    }
    EXPECT_EQ(found, 2);

    // Removed: nothing of it drawn, pictured or written.
    f.window.findChild<QPushButton*>("buttonRemoveCompare")->click();
    EXPECT_FALSE(panel->drawn());
    for (int s = 0; s < seriesCount; ++s)
        EXPECT_EQ(overlay.pointCount(s), 0) << s;
    EXPECT_EQ(labelText(f.window, "labelCompare"), "-");
    const QImage without(f.window.exportPngTo(f.shownDir.filePath("without")));
    EXPECT_FALSE(legendHas(without, chartHeight, overlay.colour(SmVoltage)));
    const QStringList plain = csvLines(f.window.exportCsvTo(f.shownDir.filePath("without")));
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_FALSE(plain[0].contains("compare")) << plain[0].toStdString();
    EXPECT_EQ(plain.size(), 61);
}

// Aligned at full, a record without a full point is not drawn, and the window says why;
// at start it is.
TEST(CompareView, AtFullARecordWithoutAFullPointIsNotDrawn) {
    Fixture f(16);
    ComparePanel* panel = f.window.comparePanel();
    panel->setAlignment(CompareAlignment::Full);
    ASSERT_TRUE(compare(f.window, f.paths()));
    EXPECT_FALSE(panel->drawn());
    for (int s = 0; s < seriesCount; ++s)
        EXPECT_EQ(f.window.chartPanel()->overlay().pointCount(s), 0) << s;
    EXPECT_TRUE(labelText(f.window, "labelProblems")
                    .contains("not drawn aligned at full point: the compared record has no full "
                              "point (no discharge follows a charge)"))
        << labelText(f.window, "labelProblems").toStdString();
    EXPECT_TRUE(labelText(f.window, "labelCompare").endsWith("not drawn"));

    panel->setAlignment(CompareAlignment::Start);
    EXPECT_TRUE(panel->drawn());
    EXPECT_EQ(f.window.chartPanel()->overlay().pointCount(SmVoltage), 16);
    EXPECT_FALSE(labelText(f.window, "labelProblems").contains("not drawn"));
}

// Following a test that has not reached full yet: aligned at full once its full point comes.
TEST(CompareView, AFollowedTestIsAlignedAtFullOnceItsFullPointComes) {
    QTemporaryDir shownDir, comparedDir;
    writeShownJournal(shownDir, 0, 25);
    std::string sm, mcu;
    writeComparedJournals(comparedDir.path().toStdString(), &sm, &mcu);
    ViewerWindow window;
    window.resize(1200, 760);
    window.show();
    window.followFolder(shownDir.path());
    window.pollNow();
    ComparePanel* panel = window.comparePanel();
    panel->setAlignment(CompareAlignment::Full);
    ASSERT_TRUE(compare(window, {QString::fromStdString(sm), QString::fromStdString(mcu)}));
    EXPECT_FALSE(panel->drawn());
    EXPECT_TRUE(labelText(window, "labelProblems")
                    .contains("the record shown has no full point (no discharge follows a charge)"))
        << labelText(window, "labelProblems").toStdString();

    writeShownJournal(shownDir, 25, 40);
    window.pollNow();
    ASSERT_TRUE(panel->drawn()) << labelText(window, "labelProblems").toStdString();
    EXPECT_TRUE(hasPoint(window.chartPanel()->overlay().line(SmVoltage), shownFull, voltage(20)));
    EXPECT_FALSE(labelText(window, "labelProblems").contains("full point"));
}

// An unreadable log: said with the file and its cause; the overlay drawn before stays as it was.
TEST(CompareView, AnUnreadableLogLeavesTheViewAsItWas) {
    Fixture f;
    ASSERT_TRUE(compare(f.window, f.paths()));
    ChartPanel* chart = f.window.chartPanel();
    const auto before = chart->overlay().line(SmVoltage)->pointsVector();
    const auto own = chart->series(SmVoltage)->pointsVector();
    const double shift = chart->overlay().shift_ms();
    const QString bad = f.comparedDir.filePath("broken-SmData.journal");
    append(bad.toStdString(), "not a journal\n");
    ASSERT_TRUE(compare(f.window, {bad}));
    EXPECT_TRUE(labelText(f.window, "labelProblems").contains("Cannot compare: cannot read"));
    EXPECT_TRUE(labelText(f.window, "labelProblems").contains("broken-SmData.journal"));
    EXPECT_TRUE(f.window.comparePanel()->drawn());
    EXPECT_EQ(chart->overlay().shift_ms(), shift);
    EXPECT_EQ(chart->overlay().line(SmVoltage)->pointsVector(), before);
    EXPECT_EQ(chart->series(SmVoltage)->pointsVector(), own);
    EXPECT_EQ(chart->overlay().name(SmVoltage),
              "SMU VCELL(mV) (compare: 2026-12-09-20-00-SmData.journal)");
}
