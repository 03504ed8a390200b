// The viewer's window, offscreen, following a folder: the chart's series hold the journal's
// points (all of them for a short journal, the decimated extremes for a long one), the
// progress panel shows the running step, hidden series are not drawn, a PNG is written.
#include "chartPanel.h"
#include "chartView.h"
#include "fileLock.h"
#include "journalText.h"
#include "testState.h"
#include "viewerWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

using namespace viewer;
using namespace viewer::test;

namespace {

const std::int64_t t0 = 1798148700000;

QString labelText(const ViewerWindow& w, const char* name) {
    auto* label = w.findChild<QLabel*>(name);
    return label ? label->text() : QString("(no label %1)").arg(name);
}

// A clock the test moves: the wall clock only, as version 1 journals carry no boot clock.
struct TestClock {
    std::int64_t now_ms = 0;
    ViewerWindow::Clock clock() {
        return [this] { return ClockReading{{now_ms, -1}, ""}; };
    }
};

} // namespace

TEST(ViewerWindow, ShowsTheSeriesAndProgressOfAJournal) {
    QTemporaryDir dir;
    const std::string sm = dir.filePath("2026-12-24-21-45-SmData.journal").toStdString();
    const std::string mcu = dir.filePath("2026-12-24-21-45-McuData.journal").toStdString();
    std::string text =
        header("SmData", "2026-12-24-21-45-SmData") +
        stepLine(t0, 2, 1, "constant voltage 4000 mV, limit 1860 mA, until below 310 mA");
    for (int i = 0; i < 20; ++i)
        text += sampleLine(t0 + i * 1000, 2, 1, i, std::to_string(3600 + i), "1860");
    text += stepLine(t0 + 20000, 2, 2, "rest 600 s");
    for (int i = 20; i < 30; ++i)
        text += sampleLine(t0 + i * 1000, 2, 2, i, std::to_string(3700 - i) + ".5", "-1");
    append(sm, text);
    append(mcu, header("McuData", "2026-12-24-21-45-McuData") +
                    frameLine(t0 + 500, 3601, 1855, 512, 505, 509) +
                    frameLine(t0 + 1500, 3603, 1850, 514, 507, 510));
    // Held as the running program holds its journal.
    const int lock = platform::openLockedFile(sm);
    ASSERT_GE(lock, 0);

    TestClock clock{t0 + 30000};
    ViewerWindow window;
    window.setClock(clock.clock());
    window.resize(1200, 700);
    window.show();
    window.followFolder(dir.path());
    window.pollNow();

    const auto* v = window.chartPanel()->series(SmVoltage);
    ASSERT_EQ(v->count(), 30);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(v->at(i).x(), double(t0 + i * 1000));
        EXPECT_EQ(v->at(i).y(), i < 20 ? 3600 + i : 3700 - i + 0.5);
    }
    const auto* soc = window.chartPanel()->series(McuCusSoc);
    ASSERT_EQ(soc->count(), 2);
    EXPECT_EQ(soc->at(1), QPointF(double(t0 + 1500), 50.7));
    EXPECT_EQ(window.chartPanel()->series(McuCurrent)->at(0).y(), 1855);

    EXPECT_EQ(labelText(window, "labelTestCase"), "2: Get Soc-Ocv table");
    EXPECT_EQ(labelText(window, "labelStep"), "2: rest 600 s");
    EXPECT_EQ(labelText(window, "labelStepTime"), "00:00:09");
    EXPECT_EQ(labelText(window, "labelTestTime"), "00:00:29");
    EXPECT_EQ(labelText(window, "labelSamples"), "30");
    EXPECT_EQ(labelText(window, "labelFrames"), "2");
    EXPECT_EQ(labelText(window, "labelState"), "running");
    auto* state = window.findChild<QLabel*>("labelState");
    EXPECT_FALSE(state->styleSheet().contains("color"));

    // A minute without a row, then the program killed: said in red, with the recovery's words.
    clock.now_ms = t0 + 89000;
    window.pollNow();
    EXPECT_TRUE(labelText(window, "labelState").startsWith("no sample for 00:01:00"))
        << labelText(window, "labelState").toStdString();
    EXPECT_TRUE(state->styleSheet().contains("color: #b00000"));
    ::close(lock);
    window.pollNow();
    EXPECT_TRUE(labelText(window, "labelState").startsWith("stopped without an end"));
    EXPECT_TRUE(labelText(window, "labelState").contains("output may still be on"));
    EXPECT_TRUE(state->styleSheet().contains("color: #b00000"));

    // More rows come; a hidden series is not drawn and comes back when shown again.
    append(sm, sampleLine(t0 + 30000, 2, 2, 30, "3671", "-1") + "E " + std::to_string(t0 + 30500) +
                   " ended\n");
    window.findChild<QCheckBox*>("checkSeries0")->setChecked(false);
    window.pollNow();
    EXPECT_EQ(window.chartPanel()->series(SmVoltage)->count(), 0);
    EXPECT_EQ(window.chartPanel()->series(SmCurrent)->count(), 31);
    EXPECT_EQ(labelText(window, "labelState"), "ended");
    EXPECT_FALSE(state->styleSheet().contains("color"));
    window.findChild<QCheckBox*>("checkSeries0")->setChecked(true);
    EXPECT_EQ(window.chartPanel()->series(SmVoltage)->count(), 31);
}

// Export PNG and Export CSV: names placed as every output is (".png" or ".csv" added, never
// over a file), the picture with its captions and legend, the CSV with one line per time; a
// failed export's red text goes with the next success.
TEST(ViewerWindow, ExportsThePictureAndTheShownSeries) {
    QTemporaryDir dir;
    append(dir.filePath("x-SmData.journal").toStdString(),
           header("SmData", "x-SmData") + stepLine(t0, 2, 1, "rest 600 s") +
               sampleLine(t0, 2, 1, 0, "3700.5", "-1") +
               sampleLine(t0 + 1000, 2, 1, 1, "3701", "-1"));
    append(dir.filePath("x-McuData.journal").toStdString(),
           header("McuData", "x-McuData") + frameLine(t0 + 500, 3699, -2, 512, 505, 509) +
               frameLine(t0 + 1000, 3698, -3, 513, 506, 510));
    ViewerWindow window;
    window.resize(1200, 700);
    window.show();
    window.followFolder(dir.path());
    window.pollNow();

    const QString written = window.exportPngTo(dir.filePath("chart"));
    if (qEnvironmentVariableIsSet("VARNHOLT_KEEP_PNG"))
        QFile::copy(written, qEnvironmentVariable("VARNHOLT_KEEP_PNG"));
    EXPECT_EQ(written, dir.filePath("chart.png"));
    const QImage image(written);
    const QSize chartSize = window.chartPanel()->findChild<ChartView*>()->size();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), chartSize.width());
    EXPECT_GT(image.height(), chartSize.height() + 40);
    // Captions above the chart, and the legend's swatches below it in the series' colours.
    const auto has = [&image](int fromRow, int toRow, QColor colour) {
        for (int y = std::max(0, fromRow); y < std::min(image.height(), toRow); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    // Three caption lines of text above the chart: dark pixels on white.
    int dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 100);
    // Below the chart: the legend's rows (the chart's own bottom edge holds no series colour).
    const int legendFrom = image.height() - 60;
    EXPECT_TRUE(has(legendFrom, image.height(), window.chartPanel()->seriesColour(SmVoltage)));
    EXPECT_TRUE(has(legendFrom, image.height(), window.chartPanel()->seriesColour(McuSmoothSoc)));

    // The name is taken: refused in red, the picture left as it was.
    EXPECT_EQ(window.exportPngTo(dir.filePath("chart.PNG")), dir.filePath("chart.PNG"));
    EXPECT_TRUE(window.exportPngTo(written).isEmpty());
    EXPECT_TRUE(labelText(window, "labelProblems").contains("exists; not replaced"));
    EXPECT_EQ(QImage(written).size(), image.size());

    // The CSV of the shown series: hidden ones left out; SMU and MCU rows of one time share a line.
    window.findChild<QCheckBox*>("checkSeries3")->setChecked(false);
    const QString csv = window.exportCsvTo(dir.filePath("shown"));
    EXPECT_EQ(csv, dir.filePath("shown.csv"));
    EXPECT_FALSE(labelText(window, "labelProblems").contains("exists"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Time,Unix time (ms),SMU VCELL(mV),SMU ICELL(mA),MCU VCELL(mV),"
                        "MCU NomSOC(%),MCU CusSOC(%),MCU SmoothSOC(%)");
    const QString at0 = QString::fromStdString(localTimeText(double(t0)));
    EXPECT_EQ(lines[1], at0 + ".000," + QString::number(t0) + ",3700.5,-1,,,,");
    EXPECT_EQ(lines[2], at0 + ".500," + QString::number(t0 + 500) + ",,,3699,51.2,50.5,50.9");
    EXPECT_TRUE(lines[3].endsWith("," + QString::number(t0 + 1000) + ",3701,-1,3698,51.3,50.6,51"))
        << lines[3].toStdString();
    EXPECT_TRUE(window.exportCsvTo(csv).isEmpty());
    EXPECT_TRUE(labelText(window, "labelProblems").contains("exists; not replaced"));
}

// Six days of 1 Hz samples: the series holds about two points per pixel column, with the
// record's extremes among them; a zoom redecimates the narrower range.
TEST(ViewerWindow, ALongJournalIsDrawnDecimatedAndRedecimatedOnZoom) {
    QTemporaryDir dir;
    const std::string sm = dir.filePath("2026-12-18-00-00-SmData.journal").toStdString();
    const int rows = 6 * 86400;
    std::string text = header("SmData", "2026-12-18-00-00-SmData") + stepLine(t0, 4, 1, "pulses");
    text.reserve(std::size_t(rows) * 40);
    std::vector<double> volts(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        volts[std::size_t(i)] = 3700 + std::round(300 * std::sin(i / 5000.0));
        if (i == 123457)
            volts[std::size_t(i)] = 4450; // one spike
        text += sampleLine(t0 + std::int64_t(i) * 1000, 4, 1, i,
                           std::to_string(int(volts[std::size_t(i)])), "-620");
    }
    append(sm, text);
    ViewerWindow window;
    window.resize(1200, 700);
    window.show();
    window.followFolder(dir.path());
    for (int i = 0; i < 100 && window.recording().rowCount(Source::Sm) < std::size_t(rows); ++i)
        window.pollNow();
    ASSERT_EQ(window.recording().rowCount(Source::Sm), std::size_t(rows));
    window.pollNow();

    ChartPanel* chart = window.chartPanel();
    const auto* v = chart->series(SmVoltage);
    EXPECT_GT(v->count(), 100);
    EXPECT_LE(v->count(), 2 * chart->buckets() + 2);
    const auto points = v->pointsVector();
    const auto has = [&](double x, double y) {
        return std::find(points.begin(), points.end(), QPointF(x, y)) != points.end();
    };
    EXPECT_TRUE(has(double(t0 + 123457000), 4450));
    const auto lowest = std::min_element(volts.begin(), volts.end()) - volts.begin();
    EXPECT_TRUE(has(double(t0 + lowest * 1000), volts[std::size_t(lowest)]));

    // An hour in the middle: redecimated, so it holds every sample of the hour's extremes
    // and nothing far outside it.
    const double from = double(t0) + 2 * 86400e3, to = from + 3600e3;
    chart->showTimeRange(from, to);
    EXPECT_FALSE(chart->following());
    const auto zoomed = v->pointsVector();
    EXPECT_LE(zoomed.size(), 2 * chart->buckets() + 2);
    EXPECT_GT(zoomed.size(), 100);
    EXPECT_GE(zoomed.front().x(), from - 1000);
    EXPECT_LE(zoomed.back().x(), to + 1000);
    chart->fitAll();
    EXPECT_TRUE(chart->following());
    EXPECT_EQ(v->pointsVector().front().x(), double(t0));
}

TEST(ViewerWindow, AMissingFolderAndABadWorkbookAreShownAsText) {
    QTemporaryDir dir;
    ViewerWindow window;
    window.followFolder(dir.filePath("gone"));
    window.pollNow();
    EXPECT_TRUE(labelText(window, "labelProblems").contains("cannot list the folder"));

    const QString bad = dir.filePath("x-McuData.xlsx");
    append(bad.toStdString(), "PK not really");
    QString error;
    EXPECT_FALSE(window.openWorkbooks({bad}, &error));
    EXPECT_TRUE(error.contains("x-McuData.xlsx"));
    EXPECT_TRUE(labelText(window, "labelProblems").contains("x-McuData.xlsx"));
}

// The operator's gestures on the plot: the wheel zooms around the pointer, a drag pans, the
// keys do both; each ends following, and "Fit all" takes it up again.
TEST(ViewerWindow, WheelDragAndKeysZoomAndPanTheTimeAxis) {
    QTemporaryDir dir;
    std::string text = header("SmData", "s") + stepLine(t0, 1, 1, "rest 7200 s");
    for (int i = 0; i <= 1000; ++i)
        text += sampleLine(t0 + i * 1000, 1, 1, i, std::to_string(3700 + i % 17), "-1");
    append(dir.filePath("s-SmData.journal").toStdString(), text);
    ViewerWindow window;
    window.resize(1200, 700);
    window.show();
    window.followFolder(dir.path());
    window.pollNow();
    ChartPanel* chart = window.chartPanel();
    auto* view = chart->findChild<ChartView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(chart->shownFrom_ms(), double(t0));
    EXPECT_EQ(chart->shownTo_ms(), double(t0 + 1000000));

    // The wheel at the plot's middle: four fifths of the range, around the middle.
    const QRectF area = view->chart()->plotArea();
    const QPointF middle(area.center().x(), area.center().y());
    QWheelEvent wheel(middle, view->mapToGlobal(middle.toPoint()), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_FALSE(chart->following());
    EXPECT_NEAR(chart->shownTo_ms() - chart->shownFrom_ms(), 800000, 1);
    EXPECT_NEAR((chart->shownFrom_ms() + chart->shownTo_ms()) / 2, double(t0) + 500000, 1);

    // A drag a quarter of the plot to the right shows a quarter of the range earlier.
    const double from = chart->shownFrom_ms();
    const QPoint start = middle.toPoint();
    const QPoint end = start + QPoint(int(area.width() / 4), 0);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    // QTest's move carries no button; a move with the button held is what a drag sends.
    QMouseEvent move(QEvent::MouseMove, QPointF(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, end);
    EXPECT_NEAR(chart->shownFrom_ms(), from - 200000, 800000.0 / area.width() + 1);

    // "-" zooms out around the middle by five fourths.
    const double range = chart->shownTo_ms() - chart->shownFrom_ms();
    QTest::keyClick(view, Qt::Key_Minus);
    EXPECT_NEAR(chart->shownTo_ms() - chart->shownFrom_ms(), range * 1.25, 1);

    window.findChild<QPushButton*>("buttonFitAll")->click();
    EXPECT_TRUE(chart->following());
    EXPECT_EQ(chart->shownFrom_ms(), double(t0));
}

// A second test in the folder: a new view, and the first one chosen again from the list.
TEST(ViewerWindow, TheTestListShowsOneTestAtATime) {
    QTemporaryDir dir;
    const std::string first = dir.filePath("a-SmData.journal").toStdString();
    const std::string second = dir.filePath("b-SmData.journal").toStdString();
    append(first, header("SmData", "a-SmData") + stepLine(t0, 1, 1, "charge") +
                      sampleLine(t0, 1, 1, 0, "3700", "1000") + "E " + std::to_string(t0 + 500) +
                      " finished\n");
    append(dir.filePath("m-McuData.journal").toStdString(),
           header("McuData", "m-McuData") + frameLine(t0 + 100, 3700, 1000, 1, 2, 3) +
               frameLine(t0 + 60100, 3700, -930, 1, 2, 3));
    struct utimbuf old {
        1000, 1000
    };
    ASSERT_EQ(::utime(first.c_str(), &old), 0);
    ViewerWindow window;
    window.followFolder(dir.path());
    window.pollNow();
    auto* tests = window.findChild<QComboBox*>("comboTests");
    ASSERT_NE(tests, nullptr);
    EXPECT_EQ(tests->count(), 1);
    EXPECT_FALSE(tests->isEnabled());

    append(second, header("SmData", "b-SmData") + stepLine(t0 + 60000, 2, 1, "rest") +
                       sampleLine(t0 + 60000, 2, 1, 0, "3690", "-1"));
    window.pollNow();
    ASSERT_EQ(tests->count(), 2);
    EXPECT_TRUE(tests->isEnabled());
    EXPECT_EQ(tests->currentIndex(), 1);
    EXPECT_TRUE(tests->itemText(0).endsWith(": finished")) << tests->itemText(0).toStdString();
    EXPECT_TRUE(tests->itemText(1).endsWith("(followed)"));
    EXPECT_EQ(labelText(window, "labelTestCase"), "2: Get Soc-Ocv table");
    EXPECT_EQ(labelText(window, "labelFrames"), "1");

    window.showTest(0);
    EXPECT_EQ(tests->currentIndex(), 0);
    EXPECT_EQ(labelText(window, "labelTestCase"), "1: Battery charging");
    EXPECT_EQ(labelText(window, "labelState"), "finished");
    EXPECT_EQ(labelText(window, "labelFrames"), "1");
    EXPECT_EQ(window.recording().times(Source::Mcu).front(), double(t0 + 100));
}

// The chart's axes and lines: drawn at the plot's width once laid out; SOC 0 to 100 %, an axis
// without data hidden, time labels on whole minutes; a pause of the log left as a gap; a step
// mark per P line; the wheel over the voltage axis zooms and locks it until "Fit all".
TEST(ViewerWindow, AxesGapsStepMarksAndAxisLocks) {
    QTemporaryDir dir;
    const std::string sm = dir.filePath("g-SmData.journal").toStdString();
    std::string text = header("SmData", "g-SmData") + stepLine(t0, 2, 1, "rest 600 s");
    for (int i = 0; i < 3000; ++i)
        text += sampleLine(t0 + i * 100, 2, 1, i, std::to_string(3700 + i % 7), "-1");
    text += stepLine(t0 + 600000, 2, 2, "constant current -930 mA until below 2500 mV");
    for (int i = 0; i < 3000; ++i)
        text += sampleLine(t0 + 600000 + i * 100, 2, 2, i, std::to_string(3600 + i % 5), "-930");
    append(sm, text);
    ViewerWindow window;
    window.resize(1200, 700);
    window.followFolder(dir.path());
    window.pollNow();
    ChartPanel* chart = window.chartPanel();
    // Before the window is laid out: the least width, 100 buckets.
    EXPECT_LE(chart->series(SmVoltage)->count(), 2 * 100 + 2);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    EXPECT_GT(chart->buckets(), 500);
    EXPECT_GT(chart->series(SmVoltage)->count(), 2 * 100 + 2);

    // The 5-minute pause between the steps is a gap in the line.
    EXPECT_EQ(chart->pieces(SmVoltage), 2);
    // No MCU data: its SOC axis is not shown; the current axis is.
    EXPECT_FALSE(chart->valueAxis(int(Quantity::Soc_percent))->isVisible());
    EXPECT_TRUE(chart->valueAxis(int(Quantity::Current_mA))->isVisible());
    const auto* current = chart->valueAxis(int(Quantity::Current_mA));
    EXPECT_EQ(std::fmod(current->min(), current->tickInterval()), 0);
    const QStringList labels = chart->timeAxis()->categoriesLabels();
    ASSERT_GE(labels.size(), 3);
    for (const QString& label : labels)
        EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d$").match(label).hasMatch())
            << label.toStdString();
    auto* view = chart->findChild<ChartView*>();
    ASSERT_EQ(view->stepMarks().size(), 2u);
    EXPECT_EQ(view->stepMarks()[1].time_ms, double(t0 + 600000));

    // The wheel left of the plot zooms the voltage axis around the pointer and locks it.
    const auto* volts = chart->valueAxis(int(Quantity::Voltage_mV));
    const double span = volts->max() - volts->min();
    const QRectF area = view->chart()->plotArea();
    const QPointF left(area.left() - 20, area.center().y());
    QWheelEvent wheel(left, view->mapToGlobal(left.toPoint()), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_TRUE(chart->axisLocked(int(Quantity::Voltage_mV)));
    EXPECT_TRUE(window.findChild<QCheckBox*>("checkLockAxis0")->isChecked());
    EXPECT_NEAR(volts->max() - volts->min(), span * 0.8, 1e-9);
    const double lo = volts->min();
    append(sm, sampleLine(t0 + 900000, 2, 2, 3000, "4100", "-930"));
    window.pollNow();
    EXPECT_EQ(volts->min(), lo);
    window.findChild<QPushButton*>("buttonFitAll")->click();
    EXPECT_FALSE(chart->axisLocked(int(Quantity::Voltage_mV)));
    EXPECT_FALSE(window.findChild<QCheckBox*>("checkLockAxis0")->isChecked());
    EXPECT_GE(volts->max(), 4100);
}

// Rows are drawn one redraw interval after the last redraw, on the window's clock, not at the
// next poll after that; after a quiet spell at once. The clock is the test's: no waiting.
TEST(ViewerWindow, RedrawsComeOnTimeFromTheRowsArrival) {
    QTemporaryDir dir;
    const std::string sm = dir.filePath("2026-12-24-21-45-SmData.journal").toStdString();
    std::string text = header("SmData", "2026-12-24-21-45-SmData") + stepLine(t0, 4, 1, "rest 600 s");
    for (int i = 0; i < 10; ++i)
        text += sampleLine(t0 + i * 1000, 4, 1, i, "3700", "-1");
    append(sm, text);
    TestClock clock{t0 + 10000};
    ViewerWindow window;
    window.setClock(clock.clock());
    window.resize(1280, 960);
    window.show();
    window.followFolder(dir.path());
    window.pollNow();
    const auto* v = window.chartPanel()->series(SmVoltage);
    ASSERT_EQ(v->count(), 10);

    struct Step {
        std::int64_t advance_ms;
        bool row;
        int drawn;  // points in the plot after the poll
        int wait_ms; // the redraw timer's wait, -1 none
    };
    const Step steps[] = {
        {300, true, 10, 700},  // a row 300 ms after the redraw: drawn 700 ms later
        {250, false, 10, 450}, // the next poll: still due at the same time
        {450, false, 11, -1},  // due now: drawn by this poll (the timer would have fired)
        {5000, true, 12, -1},  // after a quiet spell: at once
        {100, true, 12, 900},
    };
    int row = 10;
    for (const Step& s : steps) {
        clock.now_ms += s.advance_ms;
        if (s.row) {
            append(sm, sampleLine(t0 + row * 1000, 4, 1, row, "3700", "-1"));
            ++row;
        }
        window.readNow();
        EXPECT_EQ(s.drawn, window.chartPanel()->series(SmVoltage)->count()) << clock.now_ms - t0;
        EXPECT_EQ(s.wait_ms, window.redrawWait_ms()) << clock.now_ms - t0;
    }
}
