// The window's cursor and error panels, offscreen: clicks fix cursors A and B and the readout
// gives their difference; the keys move the cursor a row or a pixel column, fix A and B and
// clear them, and still pan without a cursor; the readout fits a 1280-pixel screen and keeps its
// size as the cursor moves; the error panels follow a test's journals, say which capacity the
// reference uses and change it with the nominal capacity; a poll that adds nothing redraws no
// line.
#include "chartCursor.h"
#include "chartPanel.h"
#include "chartView.h"
#include "cursorControls.h"
#include "cursorReadout.h"
#include "errorPanel.h"
#include "journalText.h"
#include "stepTable.h"
#include "stepTableDialog.h"
#include "recordPairs.h"
#include "viewerWindow.h"

#include <QApplication>
#include <QScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <gtest/gtest.h>

#include <cmath>

using namespace viewer;
using namespace viewer::test;

namespace {

const std::int64_t t0 = 1798148700000;

// Ten SMU rows a second apart and MCU rows between them.
void writeShortTest(const QTemporaryDir& dir) {
    std::string sm = header("SmData", "2026-12-24-21-45-SmData") + stepLine(t0, 4, 1, "discharge 500 mA");
    std::string mcu = header("McuData", "2026-12-24-21-45-McuData");
    for (int i = 0; i < 10; ++i) {
        sm += sampleLine(t0 + i * 1000, 4, 1, i, std::to_string(4000 - 10 * i), i < 5 ? "-500" : "-250");
        mcu += frameLine(t0 + i * 1000 + 400, 4000 - 10 * i, -500, 800 - 3 * i, 790 - 3 * i, 795 - 3 * i);
    }
    append(dir.filePath("2026-12-24-21-45-SmData.journal").toStdString(), sm);
    append(dir.filePath("2026-12-24-21-45-McuData.journal").toStdString(), mcu);
}

struct Shown {
    ViewerWindow window;
    ChartView* view;
    explicit Shown(const QTemporaryDir& dir) {
        window.resize(1280, 960);
        window.show();
        window.followFolder(dir.path());
        window.pollNow();
        QApplication::processEvents();
        window.pollNow();
        view = window.chartPanel()->view();
        view->setFocus();
    }
    // The pixel column of a time in the main plot.
    int x(double t_ms) const {
        const QRectF a = view->chart()->plotArea();
        const ChartPanel* p = window.chartPanel();
        return int(std::lround(a.left() + (t_ms - p->shownFrom_ms()) / (p->shownTo_ms() - p->shownFrom_ms()) * a.width()));
    }
    int y() const { return int(view->chart()->plotArea().center().y()); }
};

// A made-up record's journals as the program writes them: the SmData header, the step lines
// given and the samples; the McuData frames.
std::pair<std::string, std::string> recordJournals(const reporttest::Record& r, const std::string& steps) {
    std::string sm = header("SmData", "2027-03-01-09-00-SmData") + steps;
    for (const auto& row : r.sm)
        sm += sampleLine(std::llround(r.wall_s(row.t_s) * 1000), 4, 1, row.stamp_s, std::to_string(row.vcell_mV),
                         std::to_string(row.icell_mA));
    std::string mcu = header("McuData", "2027-03-01-08-58-McuData");
    for (const auto& row : r.mcu) {
        std::string line = "F " + std::to_string(std::llround(r.wall_s(row.t_s) * 1000));
        for (int v : row.words)
            line += " " + std::to_string(v);
        mcu += line + "\n";
    }
    return {sm, mcu};
}

// Counts the point replacements of every line of a chart, those it has now.
struct Replacements {
    int count = 0;
    explicit Replacements(QtCharts::QChart* chart) {
        for (QtCharts::QAbstractSeries* series : chart->series())
            if (auto* line = qobject_cast<QtCharts::QLineSeries*>(series))
                QObject::connect(line, &QtCharts::QXYSeries::pointsReplaced, [this] { ++count; });
    }
};

} // namespace

TEST(ViewerCursor, ClicksFixAAndBAndTheReadoutGivesTheirDifference) {
    QTemporaryDir dir;
    writeShortTest(dir);
    Shown s(dir);
    ChartCursor* cursor = s.window.chartCursor();
    QTest::mouseMove(s.view->viewport(), QPoint(s.x(t0 + 2000), s.y()));
    ASSERT_TRUE(cursor->at(ChartCursor::Hover));
    EXPECT_NEAR(double(t0 + 2000), *cursor->at(ChartCursor::Hover), 30);

    const struct {
        double at_ms;
        Qt::KeyboardModifiers modifiers;
        bool aSet, bSet;
    } clicks[] = {
        {t0 + 1000.0, Qt::NoModifier, true, false},
        {t0 + 7000.0, Qt::NoModifier, true, true},
        {t0 + 3000.0, Qt::NoModifier, true, false},   // a third click starts again
        {t0 + 8000.0, Qt::ShiftModifier, true, true}, // shift-click: B
    };
    for (const auto& c : clicks) {
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, c.modifiers, QPoint(s.x(c.at_ms), s.y()));
        EXPECT_EQ(c.aSet, bool(cursor->at(ChartCursor::A)));
        EXPECT_EQ(c.bSet, bool(cursor->at(ChartCursor::B)));
    }
    EXPECT_NEAR(double(t0 + 3000), *cursor->at(ChartCursor::A), 30);
    EXPECT_NEAR(double(t0 + 8000), *cursor->at(ChartCursor::B), 30);
    // Exactly at 3 s and 8 s: 2 s at -500 mA and 3 s at -250 mA, held.
    cursor->set(ChartCursor::A, double(t0 + 3000));
    cursor->set(ChartCursor::B, double(t0 + 8000));
    const QString text = s.window.cursorReadout()->text();
    EXPECT_TRUE(text.contains("charge -0.486 mAh")) << text.toStdString(); // (2*500 + 3*250) / 3600
    EXPECT_TRUE(text.contains("+5.000 s")) << text.toStdString();
    EXPECT_TRUE(text.contains("NomSOC -1.50 pp")) << text.toStdString();
    // A drag pans and fixes nothing.
    const double from = s.window.chartPanel()->shownFrom_ms();
    QTest::mousePress(s.view->viewport(), Qt::LeftButton, {}, QPoint(s.x(t0 + 5000), s.y()));
    QMouseEvent move(QEvent::MouseMove, QPointF(s.x(t0 + 5000) + 80, s.y()), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(s.view->viewport(), &move);
    QTest::mouseRelease(s.view->viewport(), Qt::LeftButton, {}, QPoint(s.x(t0 + 5000) + 80, s.y()));
    EXPECT_NE(from, s.window.chartPanel()->shownFrom_ms());
    EXPECT_EQ(double(t0 + 8000), *cursor->at(ChartCursor::B));
}

TEST(ViewerCursor, TheReadoutFitsA1280PixelScreenAndKeepsItsSizeAsTheCursorMoves) {
    QTemporaryDir dir;
    writeShortTest(dir);
    Shown s(dir);
    for (int series = 0; series < seriesCount; ++series)
        ASSERT_TRUE(s.window.chartPanel()->seriesVisible(series));
    ChartCursor* cursor = s.window.chartCursor();
    cursor->set(ChartCursor::A, double(t0 + 1000));
    cursor->set(ChartCursor::B, double(t0 + 8000));
    QTest::mouseMove(s.view->viewport(), QPoint(s.x(t0 + 4000), s.y()));
    QApplication::processEvents();
    const QString text = s.window.cursorReadout()->text();
    for (const char* shown : {"Mouse", "SMU<br>VCELL<br>(mV)", "SmoothSOC(%)<br>| err (pp)", "charge ", "SmoothSOC "})
        EXPECT_TRUE(text.contains(shown)) << shown;
    EXPECT_LE(s.window.minimumSizeHint().width(), 1280)
        << "the readout's " << s.window.cursorReadout()->minimumSizeHint().width() << " px, the error panel's "
        << s.window.errorPanel()->minimumSizeHint().width() << " px";
    const QSize readout = s.window.cursorReadout()->size();
    const QSize plot = s.view->size();
    for (std::int64_t at_ms : {t0 + 500, t0 + 6600, t0 + 9000}) {
        QTest::mouseMove(s.view->viewport(), QPoint(s.x(at_ms), s.y()));
        cursor->set(ChartCursor::B, double(at_ms));
        QApplication::processEvents();
        EXPECT_EQ(readout, s.window.cursorReadout()->size()) << at_ms;
        EXPECT_EQ(plot, s.view->size()) << at_ms;
    }
    cursor->clear();
    QApplication::processEvents();
    EXPECT_EQ(readout, s.window.cursorReadout()->size());
}

TEST(ViewerCursor, APollThatAddsNothingRedrawsNoLine) {
    QTemporaryDir dir;
    writeShortTest(dir);
    Shown s(dir);
    Replacements main(s.view->chart());
    s.window.pollNow();
    EXPECT_EQ(0, main.count);
    append(dir.filePath("2026-12-24-21-45-SmData.journal").toStdString(),
           sampleLine(t0 + 10000, 4, 1, 10, "3900", "-250"));
    s.window.pollNow();
    EXPECT_GT(main.count, 0);
}

TEST(ViewerCursor, KeysMoveFixAndClearTheCursor) {
    QTemporaryDir dir;
    writeShortTest(dir);
    Shown s(dir);
    ChartCursor* cursor = s.window.chartCursor();
    // No cursor: the arrows pan as before.
    QTest::keyClick(s.view, Qt::Key_Right);
    EXPECT_FALSE(s.window.chartPanel()->following());
    s.window.chartPanel()->fitAll();
    QApplication::processEvents();

    QTest::mouseMove(s.view->viewport(), QPoint(s.x(t0 + 2500), s.y()));
    QTest::keyClick(s.view, Qt::Key_A);
    ASSERT_TRUE(cursor->at(ChartCursor::A));
    const double a = *cursor->at(ChartCursor::A);
    EXPECT_NEAR(double(t0 + 2500), a, 30);
    // A row of any shown series: the MCU's at 2.4 s lies just before 2.5 s, the SMU's at 3 s after.
    const double next = a < t0 + 2400 ? t0 + 2400 : t0 + 3000;
    QTest::keyClick(s.view, Qt::Key_Right);
    EXPECT_EQ(next, *cursor->at(ChartCursor::A));
    QTest::keyClick(s.view, Qt::Key_Right);
    EXPECT_EQ(next == t0 + 3000 ? t0 + 3400.0 : t0 + 3000.0, *cursor->at(ChartCursor::A));
    QTest::keyClick(s.view, Qt::Key_Left);
    EXPECT_EQ(next, *cursor->at(ChartCursor::A));
    // Shift: one pixel column.
    const ChartPanel* p = s.window.chartPanel();
    const double pixel = (p->shownTo_ms() - p->shownFrom_ms()) / s.view->chart()->plotArea().width();
    QTest::keyClick(s.view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(next + pixel, *cursor->at(ChartCursor::A), 1e-6);
    // B at the mouse; the keys then move B, the one fixed last.
    QTest::mouseMove(s.view->viewport(), QPoint(s.x(t0 + 6200), s.y()));
    QTest::keyClick(s.view, Qt::Key_B);
    ASSERT_TRUE(cursor->at(ChartCursor::B));
    const double b = *cursor->at(ChartCursor::B);
    QTest::keyClick(s.view, Qt::Key_Left);
    EXPECT_LT(*cursor->at(ChartCursor::B), b);
    EXPECT_NEAR(next + pixel, *cursor->at(ChartCursor::A), 1e-6);
    QTest::keyClick(s.view, Qt::Key_Escape);
    EXPECT_FALSE(cursor->at(ChartCursor::A) || cursor->at(ChartCursor::B) || cursor->at(ChartCursor::Hover));
}

// With a button focused (the operator just clicked it) the cursor keys still work: they are the
// window's; a typed time places a cursor, a letter typed into that field moves none, and
// "Zoom A..B" shows the time between them.
TEST(ViewerCursor, KeysAfterAButtonClickTypedTimesAndZoomToAB) {
    QTemporaryDir dir;
    writeShortTest(dir);
    Shown s(dir);
    QApplication::setActiveWindow(&s.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.window));
    ChartCursor* cursor = s.window.chartCursor();
    auto* fit = s.window.findChild<QPushButton*>("buttonFitAll");
    QTest::mouseClick(fit, Qt::LeftButton);
    fit->setFocus();
    ASSERT_TRUE(fit->hasFocus());
    QTest::keyClick(fit, Qt::Key_A);
    ASSERT_TRUE(cursor->at(ChartCursor::A)); // no mouse line: the plot's middle
    const ChartPanel* p = s.window.chartPanel();
    EXPECT_DOUBLE_EQ((p->shownFrom_ms() + p->shownTo_ms()) / 2, *cursor->at(ChartCursor::A));
    const double a = *cursor->at(ChartCursor::A);
    QTest::keyClick(fit, Qt::Key_Right); // to the next row, not a pan
    EXPECT_GT(*cursor->at(ChartCursor::A), a);
    EXPECT_TRUE(p->following());

    auto* fieldB = s.window.findChild<QLineEdit*>("editCursorB");
    ASSERT_TRUE(fieldB);
    fieldB->setFocus();
    const QString at = QDateTime::fromMSecsSinceEpoch(t0 + 7250).toString("HH:mm:ss.zzz");
    fieldB->clear();
    QTest::keyClicks(fieldB, "a"); // a letter into the field, not the A key
    EXPECT_EQ(fieldB->text(), "a");
    fieldB->clear();
    QTest::keyClicks(fieldB, at);
    QTest::keyClick(fieldB, Qt::Key_Return);
    ASSERT_TRUE(cursor->at(ChartCursor::B));
    EXPECT_EQ(double(t0 + 7250), *cursor->at(ChartCursor::B));
    EXPECT_EQ(std::optional<double>(double(t0 + 2000)),
              typedCursorTime(QDateTime::fromMSecsSinceEpoch(t0 + 2000).toString("yyyy-MM-dd HH:mm:ss"), 0));
    EXPECT_FALSE(typedCursorTime("12:61:00", double(t0)));
    // A time of day before the shown start: the next day's.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(t0);
    EXPECT_EQ(std::optional<double>(double(start.addSecs(-60).addDays(1).toMSecsSinceEpoch())),
              typedCursorTime(start.addSecs(-60).toString("HH:mm:ss"), double(t0)));

    cursor->set(ChartCursor::A, double(t0 + 2000));
    QTest::mouseClick(s.window.findChild<QPushButton*>("buttonZoomAB"), Qt::LeftButton);
    EXPECT_EQ(double(t0 + 2000), p->shownFrom_ms());
    EXPECT_EQ(double(t0 + 7250), p->shownTo_ms());
    EXPECT_FALSE(p->following());
}

// An SMU out of range answers 9.91e37: a marked gap in the plot with sane axes, "overrange" at
// the cursor, left out of B - A and the step table and counted there.
TEST(ViewerCursor, OverrangeReadingsAreMarkedGapsNamedAndNotIntegrated) {
    QTemporaryDir dir;
    std::string sm = header("SmData", "2026-12-24-21-45-SmData") + stepLine(t0, 4, 1, "discharge 500 mA");
    for (int i = 0; i < 10; ++i)
        sm += sampleLine(t0 + i * 1000, 4, 1, i, "3800", i == 4 || i == 5 ? "9.91e37" : "-500");
    append(dir.filePath("2026-12-24-21-45-SmData.journal").toStdString(), sm);
    Shown s(dir);
    const ChartPanel* p = s.window.chartPanel();
    EXPECT_EQ(2, p->pieces(SmCurrent));
    EXPECT_LT(p->valueAxis(int(Quantity::Current_mA))->max(), 1000);
    EXPECT_GT(p->valueAxis(int(Quantity::Current_mA))->min(), -1000);
    const std::vector<double>& marks = s.view->unreadMarks();
    ASSERT_EQ(2u, marks.size());
    EXPECT_EQ(double(t0 + 4000), marks[0]);

    ChartCursor* cursor = s.window.chartCursor();
    cursor->set(ChartCursor::A, double(t0 + 1000));
    cursor->set(ChartCursor::B, double(t0 + 4500));
    const QString text = s.window.cursorReadout()->text();
    EXPECT_TRUE(text.contains("overrange")) << text.toStdString();
    // 3 s at -500 mA: 1 to 4 s; the held 9.91e37 from 4 to 4.5 s is not a current.
    EXPECT_TRUE(text.contains("charge -0.417 mAh")) << text.toStdString();
    EXPECT_TRUE(text.contains("1 overrange skipped")) << text.toStdString();

    const std::vector<StepRow> rows = stepTable(s.window.recording());
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(10u, rows[0].samples);
    EXPECT_EQ(2u, rows[0].unread);
    EXPECT_NEAR(-500.0 * 7 / 3600, rows[0].charge_mAh, 1e-9); // 0..4 s and 6..9 s
    StepTableDialog* steps = s.window.showSteps();
    EXPECT_TRUE(steps->tableText().contains("10 (2 overrange, not integrated)")) << steps->tableText().toStdString();
}

// Statistics asked for: a row each of min, max, mean and RMS between A and B under each shown
// series, against sums by hand, under the readout; both keep their size while the cursors move.
TEST(ViewerCursor, StatisticsBetweenTheCursorsInTheReadout) {
    QTemporaryDir dir;
    writeShortTest(dir);
    Shown s(dir);
    ChartCursor* cursor = s.window.chartCursor();
    cursor->set(ChartCursor::A, double(t0 + 3000));
    cursor->set(ChartCursor::B, double(t0 + 8000));
    auto* statistics = s.window.findChild<QLabel*>("labelCursorStatistics");
    ASSERT_TRUE(statistics);
    EXPECT_FALSE(statistics->isVisible());
    s.window.findChild<QCheckBox*>("checkStatistics")->setChecked(true);
    QApplication::processEvents();
    EXPECT_TRUE(statistics->isVisible());
    const QString text = statistics->text();
    // SMU rows 3 to 8 s: VCELL 3970 down to 3920, ICELL -500 twice then -250 four times.
    for (const char* cell : {">mean<", ">3945.0<", ">-333.3<", ">RMS<", ">353.6<", ">-500.0<", ">3970.0<", ">3920.0<"})
        EXPECT_TRUE(text.contains(cell)) << cell << " in " << text.toStdString();
    const QSize size = s.window.cursorReadout()->size(), rows = statistics->size();
    cursor->set(ChartCursor::B, double(t0 + 9000));
    QApplication::processEvents();
    EXPECT_EQ(size, s.window.cursorReadout()->size());
    EXPECT_EQ(rows, statistics->size());
    EXPECT_TRUE(statistics->text().contains(">3940.0<")) << statistics->text().toStdString(); // mean VCELL, 3 to 9 s
    // The mouse's line alone leaves the statistics as they are.
    QTest::mouseMove(s.view->viewport(), QPoint(s.x(t0 + 4000), s.y()));
    EXPECT_TRUE(statistics->text().contains(">3940.0<"));
}

TEST(ViewerCursor, TheErrorPanelsFollowATestsJournals) {
    reporttest::RecordShape shape;
    shape.mcuPeriod_s = 2.0;
    const reporttest::Record r = reporttest::makeRecord(shape);
    QTemporaryDir dir;
    const auto [sm, mcu] = recordJournals(r, stepLine(std::int64_t(r.wall_s(0) * 1000), 4, 1, "cycle"));
    // The first half of the record: full, and the discharge not yet at its end.
    const std::size_t half = sm.size() * 2 / 3;
    const std::string smPath = dir.filePath("2027-03-01-09-00-SmData.journal").toStdString();
    append(smPath, sm.substr(0, sm.find('\n', half) + 1));
    append(dir.filePath("2027-03-01-08-58-McuData.journal").toStdString(), mcu);
    Shown s(dir);
    for (int i = 0; i < 20; ++i)
        s.window.pollNow();
    ErrorPanel* panel = s.window.errorPanel();
    ASSERT_FALSE(s.window.errorTrack().cycles().empty());
    Replacements errorLines(panel->chart(0));
    s.window.pollNow();
    EXPECT_EQ(0, errorLines.count);
    EXPECT_TRUE(panel->referenceText().contains("nominal capacity 3100 mAh until an empty point is seen"))
        << panel->referenceText().toStdString();
    EXPECT_EQ(1, panel->piecesShown(0));
    // The readout's error at a point of the track: NomSOC reads 3 pp high of the measured
    // capacity's reference, so about that near full.
    const ErrorCycle& c = s.window.errorTrack().cycles().front();
    s.window.chartCursor()->set(ChartCursor::A, c.time_ms[10]);
    EXPECT_TRUE(s.window.cursorReadout()->text().contains(QString::number(c.error_pp[0][10], 'f', 2)));

    const double before = c.error_pp[0].back();
    panel->nominalCapacity()->setValue(2800);
    EXPECT_TRUE(panel->referenceText().contains("nominal capacity 2800 mAh"));
    EXPECT_NE(before, s.window.errorTrack().cycles().front().error_pp[0].back());

    // The rest of the record and the test's end: the measured capacity.
    append(smPath, sm.substr(sm.find('\n', half) + 1) + "E " + std::to_string(std::llround(r.wall_s(r.sm.back().t_s + 1) * 1000)) + " finished\n");
    for (int i = 0; i < 20; ++i)
        s.window.pollNow();
    EXPECT_TRUE(panel->referenceText().contains("reference from measured capacity")) << panel->referenceText().toStdString();
    EXPECT_TRUE(panel->referenceText().contains("cycle 1"));
}

// At 1280 x 960 the main plot has half the window's height or more, and each error chart labels
// every tick it draws, in full, at the decimals of its step; the SOC axis fits its data when
// asked. Step labels are staggered, never overlapping, and the PNG holds the cursor lines with
// their readout.
TEST(ViewerCursor, ALayoutForReading) {
    reporttest::RecordShape shape;
    shape.mcuPeriod_s = 2.0;
    const reporttest::Record r = reporttest::makeRecord(shape);
    QTemporaryDir dir;
    const std::int64_t start = std::int64_t(r.wall_s(0) * 1000);
    // Three steps a second apart: their labels would overlap on one line.
    const auto [sm, mcu] = recordJournals(r, stepLine(start, 4, 1, "charge") + stepLine(start + 1000, 4, 2, "rest") +
                                                 stepLine(start + 2000, 4, 3, "discharge"));
    append(dir.filePath("2027-03-01-09-00-SmData.journal").toStdString(), sm);
    append(dir.filePath("2027-03-01-08-58-McuData.journal").toStdString(), mcu);
    Shown s(dir);
    for (int i = 0; i < 5; ++i) {
        s.window.pollNow();
        QApplication::processEvents();
    }
    ASSERT_EQ(QSize(1280, 960), s.window.size());
    EXPECT_GE(s.window.chartPanel()->height(), 480);
    // The controls' column holds its contents without a sideways scroll.
    auto* scroll = s.window.findChild<QScrollArea*>("scrollControls");
    ASSERT_TRUE(scroll);
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
    ErrorPanel* panel = s.window.errorPanel();
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        const auto* axis = qobject_cast<QtCharts::QValueAxis*>(panel->chart(f)->axes(Qt::Vertical).front());
        ASSERT_TRUE(axis);
        const QStringList labels = panel->tickLabels(f);
        const double step = axis->tickInterval();
        ASSERT_GE(labels.size(), 2);
        EXPECT_TRUE(labels.contains("0")) << labels.join(" ").toStdString();
        for (const QString& label : labels) {
            bool number = false;
            const double v = label.toDouble(&number);
            ASSERT_TRUE(number) << label.toStdString(); // never "..."
            EXPECT_NEAR(0, std::remainder(v, step), 1e-9 * step) << label.toStdString();
            EXPECT_GE(v, axis->min() - 1e-9);
            EXPECT_LE(v, axis->max() + 1e-9);
        }
        // A tick every label, a label every tick.
        EXPECT_EQ(int(std::floor(axis->max() / step + 1e-9) - std::ceil(axis->min() / step - 1e-9)) + 1, labels.size());
    }

    // SOC over two minutes, where it changes by a percent or so: 0 to 100 %, or fitted to the data.
    ChartPanel* chart = s.window.chartPanel();
    const double mid = (chart->shownFrom_ms() + chart->shownTo_ms()) / 2;
    auto* soc = chart->valueAxis(int(Quantity::Soc_percent));
    chart->showTimeRange(mid, mid + 120000);
    EXPECT_EQ(0, soc->min());
    EXPECT_EQ(100, soc->max());
    s.window.findChild<QCheckBox*>("checkFitSoc")->setChecked(true);
    EXPECT_TRUE(chart->socFitted());
    EXPECT_LT(soc->max() - soc->min(), 20) << soc->min() << " " << soc->max();
    EXPECT_GT(soc->min(), 0);
    chart->fitAll();

    // The picture: the cursor lines in their colours and their readout as captions.
    ChartCursor* cursor = s.window.chartCursor();
    const ChartPanel* p = s.window.chartPanel();
    cursor->set(ChartCursor::A, p->shownFrom_ms() + 0.25 * (p->shownTo_ms() - p->shownFrom_ms()));
    cursor->set(ChartCursor::B, p->shownFrom_ms() + 0.75 * (p->shownTo_ms() - p->shownFrom_ms()));
    // A and B each with its seven series, four a line; B - A on two lines; none wider than the
    // picture.
    const QStringList lines = s.window.cursorReadout()->captionLines();
    ASSERT_EQ(8, lines.size());
    EXPECT_TRUE(lines[0].startsWith("Cursor A at ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("(held samples)"));
    EXPECT_TRUE(lines[1].contains("SMU VCELL(mV) ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[3].startsWith("Cursor B at ")) << lines[3].toStdString();
    EXPECT_TRUE(lines[6].contains("charge ")) << lines[6].toStdString();
    EXPECT_TRUE(lines[7].contains("SmoothSOC ")) << lines[7].toStdString();
    const QFontMetrics metrics(s.window.font());
    for (const QString& line : lines)
        EXPECT_LT(metrics.horizontalAdvance(line), s.view->width()) << line.toStdString();
    const QString written = s.window.exportPngTo(QDir(dir.path()).filePath("cursors"));
    const QImage image(written);
    ASSERT_FALSE(image.isNull());
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            green += image.pixelColor(x, y) == QColor(0, 130, 90);
    EXPECT_GT(green, 100); // cursor A's line down the plot
}

TEST(ChartView, StepLabelsAreStaggeredNeverOverlapping) {
    const struct {
        std::vector<double> x, width;
        std::vector<int> rows;
    } cases[] = {
        {{0, 100, 200}, {50, 50, 50}, {0, 0, 0}},          // room on the first line
        {{0, 10, 20, 30}, {50, 50, 50, 50}, {0, 1, 2, -1}}, // staggered, then thinned
        {{0, 10, 60}, {50, 50, 50}, {0, 1, 0}},             // back to the first line once clear
        {{}, {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rows, stepLabelRows(c.x, c.width, 3));
}
