// The viewer's "Accuracy" view: on followed journals a bench whose gauge reads 3 percentage
// points high gives that error and a plot; a record without a discharge, one log only, or a
// workbook gone since it was opened gives the reason and no plot. The report is made in the
// report thread: the window's event loop turns meanwhile, requests that come meanwhile give
// one more report, and closing or destroying the view while a report is made is safe.
#include "accuracyDialog.h"
#include "journalText.h"
#include "logInput.h"
#include "mcuDataLog.h"
#include "smDataLog.h"
#include "syntheticBench.h"
#include "viewerWindow.h"
#include "waitFor.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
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

// Asks the window for the report and waits until the view shows it.
AccuracyDialog* reportOf(ViewerWindow& window) {
    AccuracyDialog* dialog = window.showAccuracy();
    int shown = 0;
    const auto c = QObject::connect(dialog, &AccuracyDialog::reportShown, [&] { ++shown; });
    const bool done = testsupport::waitFor([&] { return shown > 0; }, 60000);
    QObject::disconnect(c);
    EXPECT_TRUE(done) << "no report shown";
    return dialog;
}

// Work that holds the report thread until the test releases it (or the job asks it to
// stop), and counts how many run at once.
struct GatedWork {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> started{0}, running{0}, most{0};
    std::atomic<bool> sawStop{false};

    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }
    AccuracyJob::Work make() {
        return [this](const AccuracyJob::StopFlag& stop) {
            ++started;
            most = std::max(most.load(), ++running);
            // The stop flag has no wake-up of its own: looked at every few milliseconds.
            const auto hang = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            std::unique_lock<std::mutex> lock(mutex);
            while (!open && !stop && std::chrono::steady_clock::now() < hang)
                opened.wait_for(lock, std::chrono::milliseconds(5));
            sawStop = stop.load();
            --running;
            return AccuracyOutcome{true, open ? "released" : "never released",
                                   QImage(8, 8, QImage::Format_RGB32)};
        };
    }
};

void click(AccuracyDialog& dialog, const char* button) {
    dialog.findChild<QPushButton*>(button)->click();
}

} // namespace

TEST(AccuracyView, GivesTheGaugesErrorAndPlotOnFollowedJournals) {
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
    // The McuData rows of the test: from its first row on.
    const double start_s = bench.sm.samples.front().time_s;
    const auto before = std::count_if(bench.mcu.samples.begin(), bench.mcu.samples.end(),
                                      [&](const auto& m) { return ms(m.time_s) < ms(start_s); });
    EXPECT_GT(before, 0);
    ASSERT_EQ(window.recording().rowCount(Source::Mcu), bench.mcu.samples.size() - std::size_t(before));

    AccuracyDialog* dialog = reportOf(window);
    const std::string text = dialog->text().toStdString();
    ASSERT_TRUE(dialog->made()) << text;
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NEAR(meanError(text, "NomSOC(%)"), 3.0, 0.1) << text;
    EXPECT_NEAR(meanError(text, "CusSOC(%)"), 4.0, 0.1) << text;
    EXPECT_FALSE(dialog->plot().isNull());
    const auto* plot = dialog->findChild<QWidget*>("imageAccuracyPlot");
    ASSERT_TRUE(testsupport::waitFor([&] { return plot->isVisible() && plot->height() >= 200; }))
        << plot->height();
}

TEST(AccuracyView, SaysWhyThereIsNoReportAndShowsNoPlot) {
    reporttest::BenchShape shape;
    shape.wallClock = true;
    shape.discharge = false;
    QTemporaryDir noDischarge;
    writeJournals(reporttest::makeSynthetic(shape, {}), noDischarge);
    // The report's own reason, as the report program gives it on these journals.
    std::string reason;
    try {
        report::analyze(
            loginput::readSmLog(
                noDischarge.filePath("2027-01-15-08-00-SmData.journal").toStdString()),
            loginput::readMcuLog(
                noDischarge.filePath("2027-01-15-08-00-McuData.journal").toStdString()));
    } catch (const report::RefusedError& e) {
        reason = e.what();
    }
    ASSERT_FALSE(reason.empty()) << "the report did not refuse";
    ViewerWindow window;
    follow(window, noDischarge);
    AccuracyDialog* dialog = reportOf(window);
    EXPECT_FALSE(dialog->made());
    EXPECT_EQ(dialog->text().toStdString(), "No accuracy report: " + reason);
    EXPECT_TRUE(dialog->plot().isNull());
    EXPECT_FALSE(dialog->findChild<QWidget*>("imageAccuracyPlot")->isVisible());

    QTemporaryDir onlySm;
    append(onlySm.filePath("x-SmData.journal").toStdString(),
           header("SmData", "x") + sampleLine(1798148700000, 1, 1, 0, "3700", "1"));
    follow(window, onlySm);
    reportOf(window);
    EXPECT_FALSE(dialog->made());
    EXPECT_TRUE(dialog->text().contains("no McuData")) << dialog->text().toStdString();
}

// The same on finished workbooks, written by the logs' own writers: the report aligns them by
// their common end. A workbook removed since it was opened cannot be read: said so.
TEST(AccuracyView, GivesTheGaugesErrorOnOpenedWorkbooksOrWhyNot) {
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
        // The frame's time on the synthetic line: the record the log keeps gives it a clock.
        const std::int64_t ms = std::llround((double(&s - bench.mcu.samples.data()) - 120.0) * 1000.0);
        log.append(words, common::RowTime{1'800'000'000'000 + ms, ms});
    }
    const std::string mcuFile = log.save(dir.path().toStdString()).at(0);
    ViewerWindow window(1.0);
    QString problem;
    ASSERT_TRUE(window.openWorkbooks({QString::fromStdString(sm), QString::fromStdString(mcuFile)},
                                     &problem))
        << problem.toStdString();
    AccuracyDialog* dialog = reportOf(window);
    ASSERT_TRUE(dialog->made()) << dialog->text().toStdString();
    EXPECT_NEAR(meanError(dialog->text().toStdString(), "NomSOC(%)"), -2.0, 0.2);
    EXPECT_FALSE(dialog->plot().isNull());

    std::filesystem::remove(mcuFile);
    reportOf(window);
    EXPECT_FALSE(dialog->made());
    const std::string name = std::filesystem::path(mcuFile).filename().string();
    EXPECT_EQ(dialog->text().indexOf("No accuracy report: "), 0) << dialog->text().toStdString();
    EXPECT_TRUE(dialog->text().contains(QString::fromStdString(name)))
        << dialog->text().toStdString();
    EXPECT_TRUE(dialog->plot().isNull());
}

// While a report is being made, a timer of the GUI thread goes on firing (it is what lets
// the report end); two more requests meanwhile give one more report, not a second job at once.
TEST(AccuracyView, TheEventLoopTurnsWhileAReportIsMadeAndRequestsMeanwhileGiveOneMore) {
    GatedWork work;
    int prepared = 0;
    AccuracyDialog dialog([&] {
        ++prepared;
        return work.make();
    });
    std::vector<std::string> shown;
    QObject::connect(&dialog, &AccuracyDialog::reportShown,
                     [&] { shown.push_back(dialog.text().toStdString()); });
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 3)
            work.release();
    });
    timer.start();
    dialog.show();
    dialog.request();
    EXPECT_TRUE(dialog.busy());
    click(dialog, "buttonAccuracyAgain");
    click(dialog, "buttonAccuracyAgain");
    ASSERT_TRUE(testsupport::waitFor([&] { return shown.size() == 2 && !dialog.busy(); }, 60000));
    EXPECT_EQ(shown, (std::vector<std::string>{"released", "released"}));
    EXPECT_EQ(prepared, 2);
    EXPECT_EQ(work.started.load(), 2);
    EXPECT_EQ(work.most.load(), 1);
    EXPECT_GE(ticks, 3);
}

// Closing the view leaves the report to end and shows it; destroying the view, or the window,
// while a report is made asks it to stop and waits for it.
TEST(AccuracyView, ClosingOrDestroyingTheViewWhileAReportIsMade) {
    GatedWork closed;
    AccuracyDialog dialog([&] { return closed.make(); });
    dialog.show();
    dialog.request();
    click(dialog, "buttonAccuracyClose");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.busy());
    closed.release();
    ASSERT_TRUE(testsupport::waitFor([&] { return !dialog.busy(); }, 60000));
    EXPECT_EQ(dialog.text().toStdString(), "released");

    GatedWork destroyed;
    auto* gone = new AccuracyDialog([&] { return destroyed.make(); });
    gone->request();
    ASSERT_TRUE(testsupport::waitFor([&] { return destroyed.started == 1; }, 60000));
    delete gone;
    EXPECT_TRUE(destroyed.sawStop);
    EXPECT_EQ(destroyed.running.load(), 0);
    QCoreApplication::processEvents();

    reporttest::BenchShape shape;
    shape.wallClock = true;
    QTemporaryDir dir;
    writeJournals(reporttest::makeSynthetic(shape, {}), dir);
    auto* window = new ViewerWindow;
    follow(*window, dir);
    EXPECT_TRUE(window->showAccuracy()->busy());
    delete window;
    QCoreApplication::processEvents();
}
