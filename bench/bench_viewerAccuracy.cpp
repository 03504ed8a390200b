// The viewer's window while "Accuracy..." makes the gauge accuracy report: the real window,
// offscreen, on an SmData log of six days at 1 Hz (518,400 samples) and a McuData log of the
// last hour at the full line rate (628,200 frames, a charge to full and a discharge to empty
// inside it), followed as journals that go on growing as a running test's do, or opened as
// the finished test's workbooks. Each iteration clicks "Accuracy..." and runs the event loop until
// the view shows the report; a 1 ms timer of the GUI thread measures the longest gap between its
// firings, the window's longest stall. Reported: that stall (max_stall_ms, the largest of the
// iterations), the same with no report made over as long (idle_stall_ms), the report's time from
// the click until it is shown (report_ms, the iteration time), and how long destroying the window
// takes while a report is made (close_ms: it waits for the report's stage under way).
// Run it as is and under `taskset -c 0,1` for two cores.
#include "accuracyDialog.h"
#include "mcuDataLog.h"
#include "smDataLog.h"
#include "viewerWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t smSamples = 6 * 86400;
constexpr double lineRate_Hz = 115200.0 / 10.0 / 66.0;
constexpr double mcuSpan_s = 3600;
constexpr std::int64_t start_ms = 1798000000000;
const char* const stem = "2026-12-24-21-00";

// The cell over the record: at rest until the last hour; in it a rest, a charge at 3 A to
// 4.18 V, a rest, a discharge at 5 A to 3.25 V, a rest. t_s from the first sample.
struct Cell {
    double vcell_mV, icell_mA, soc_pct;
};
Cell cellAt(double t_s) {
    const double h = t_s - (double(smSamples) - mcuSpan_s);
    if (h < 300)
        return {3650 + 20 * std::sin(t_s / 5000), -1, 50};
    if (h < 1200)
        return {3700 + 480 * (h - 300) / 900, 3000, 50 + 50 * (h - 300) / 900};
    if (h < 1500)
        return {4150, -1, 100};
    if (h < 3300)
        return {4050 - 800 * (h - 1500) / 1800, -5000, 100 - 100 * (h - 1500) / 1800};
    return {3350, -1, 0};
}

std::string sampleLine(std::int64_t k) {
    const Cell c = cellAt(double(k));
    return "S " + std::to_string(start_ms + k * 1000) + " 4 3 " + std::to_string(k) + " " +
           std::to_string(std::lround(c.vcell_mV * 10) / 10.0) + " " + std::to_string(c.icell_mA) +
           "\n";
}

// Frame n's time from the first sample; the last hour holds the frames.
double frameTime_s(std::int64_t n) {
    return double(smSamples) - mcuSpan_s + double(n) / lineRate_Hz;
}

mcu::FrameWords frameWords(std::int64_t n) {
    const Cell c = cellAt(std::floor(frameTime_s(n)));
    mcu::FrameWords w{};
    w[0] = std::int16_t(n & 0x7FFF);
    w[1] = std::int16_t(std::lround(c.vcell_mV));
    w[2] = std::int16_t(std::lround(c.icell_mA));
    w[6] = std::int16_t(std::lround((c.soc_pct + 1.5) * 10));
    w[7] = std::int16_t(std::lround(c.soc_pct * 10));
    w[8] = std::int16_t(std::lround(std::round(c.soc_pct) * 10));
    w[10] = 2550;
    w[11] = 2500;
    return w;
}

std::string frameLine(std::int64_t n) {
    std::string line = "F " + std::to_string(start_ms + std::llround(frameTime_s(n) * 1000));
    for (std::int16_t v : frameWords(n))
        line += " " + std::to_string(v);
    return line + "\n";
}

std::int64_t framesIn(double span_s) {
    return std::int64_t(span_s * lineRate_Hz);
}

// The logs take a while to write: kept between runs (VARNHOLT_BENCH_DIR, or
// /tmp/varnholt-bench-viewer-<uid>); the journals are copied afresh into the followed folder.
fs::path benchFolder() {
    const char* env = std::getenv("VARNHOLT_BENCH_DIR");
    return env ? fs::path(env) : fs::path("/tmp/varnholt-bench-viewer-" + std::to_string(getuid()));
}

std::string followedFolder() {
    const fs::path base = benchFolder();
    const fs::path kept = base / "accuracy";
    const std::string smName = std::string(stem) + "-SmData.journal";
    const std::string mcuName = std::string(stem) + "-McuData.journal";
    if (!fs::exists(kept / mcuName)) {
        fs::create_directories(kept);
        std::ofstream sm(kept / smName, std::ios::binary);
        sm << "varnholt-journal 1 SmData " << stem << "-SmData\n"
           << "P " << start_ms << " 4 3 synthetic record\n";
        for (std::int64_t k = 0; k < smSamples; ++k)
            sm << sampleLine(k);
        std::ofstream mcu(kept / (mcuName + ".tmp"), std::ios::binary);
        mcu << "varnholt-journal 1 McuData " << stem << "-McuData\n";
        for (std::int64_t n = 0; n < framesIn(mcuSpan_s); ++n)
            mcu << frameLine(n);
        mcu.close();
        fs::rename(kept / (mcuName + ".tmp"), kept / mcuName);
    }
    const fs::path followed = base / "accuracy-followed";
    fs::remove_all(followed);
    fs::create_directories(followed);
    fs::copy_file(kept / smName, followed / smName);
    fs::copy_file(kept / mcuName, followed / mcuName);
    return followed.string();
}

// The same record as workbooks, written by the program's own log writers: the SmData
// workbook and the McuData workbook with its part; returns their paths.
QStringList workbooks() {
    const fs::path dir = benchFolder() / "accuracy-workbooks";
    const std::string sm = (dir / (std::string(stem) + "-SmData.xlsx")).string();
    const std::string mcu = (dir / (std::string(stem) + "-McuData.xlsx")).string();
    if (!fs::exists(mcu)) {
        fs::create_directories(dir);
        std::vector<sourcemeter::SmDataLog::Row> rows;
        for (std::int64_t k = 0; k < smSamples; ++k) {
            const Cell c = cellAt(double(k));
            rows.push_back({k, std::round(c.vcell_mV * 10) / 10, c.icell_mA});
        }
        sourcemeter::writeSmDataWorkbook(sm, rows);
        mcu::McuDataLog log(stem);
        for (std::int64_t n = 0; n < framesIn(mcuSpan_s); ++n)
            log.append(frameWords(n));
        log.save(dir.string());
    }
    return {QString::fromStdString(sm), QString::fromStdString(mcu)};
}

// Appends the rows due since the start, as the program's journals grow.
class Growth {
public:
    explicit Growth(const std::string& folder)
        : sm_(folder + "/" + stem + "-SmData.journal", std::ios::binary | std::ios::app),
          mcu_(folder + "/" + stem + "-McuData.journal", std::ios::binary | std::ios::app) {
        clock_.start();
    }
    void writeDue() {
        const double t_s = double(clock_.elapsed()) / 1000.0;
        std::string frames;
        while (double(frames_ - framesIn(mcuSpan_s)) / lineRate_Hz <= t_s)
            frames += frameLine(frames_++);
        mcu_ << frames << std::flush;
        while (double(samples_ - smSamples) <= t_s)
            sm_ << sampleLine(samples_++);
        sm_ << std::flush;
    }

private:
    std::ofstream sm_, mcu_;
    QElapsedTimer clock_;
    std::int64_t samples_ = smSamples;
    std::int64_t frames_ = framesIn(mcuSpan_s);
};

// The longest gap between two firings of a 1 ms timer of the GUI thread.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ms_ = std::max(longest_ms_, double(clock_.nsecsElapsed()) / 1e6);
            clock_.restart();
        });
    }
    void start() {
        longest_ms_ = 0;
        clock_.start();
        timer_.start();
    }
    double stop() {
        timer_.stop();
        return std::max(longest_ms_, double(clock_.nsecsElapsed()) / 1e6);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double longest_ms_ = 0;
};

// Runs the event loop until `done` or a generous time-out (a hang).
template <typename Signal>
bool runUntil(const typename QtPrivate::FunctionPointer<Signal>::Object* sender, Signal done,
              int timeout_ms = 120000) {
    QEventLoop loop;
    bool came = false;
    QObject::connect(sender, done, &loop, [&] {
        came = true;
        loop.quit();
    });
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    loop.exec();
    return came;
}

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Clicks "Accuracy..." once an iteration and runs the event loop until the report is shown.
void measure(benchmark::State& state, std::unique_ptr<viewer::ViewerWindow> window) {
    StallMeter meter;
    auto* button = window->findChild<QPushButton*>("buttonAccuracy");
    double maxStall_ms = 0, report_ms = 0;
    bool made = true;
    for (auto _ : state) {
        meter.start();
        QElapsedTimer clock;
        clock.start();
        button->click();
        auto* dialog = window->findChild<viewer::AccuracyDialog*>();
        if (!dialog || !runUntil(dialog, &viewer::AccuracyDialog::reportShown)) {
            state.SkipWithError("no report was shown");
            return;
        }
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        maxStall_ms = std::max(maxStall_ms, meter.stop());
        made = made && dialog->made() && !dialog->plot().isNull();
        report_ms += elapsed * 1000;
        state.SetIterationTime(elapsed);
    }
    if (!made)
        state.SkipWithError("the report was refused");
    const int iterations = int(state.iterations());

    meter.start();
    spin(int(report_ms / iterations));
    const double idle_ms = meter.stop();

    button->click();
    QElapsedTimer close;
    close.start();
    window.reset();
    const double close_ms = double(close.nsecsElapsed()) / 1e6;

    state.counters["max_stall_ms"] = maxStall_ms;
    state.counters["idle_stall_ms"] = idle_ms;
    state.counters["report_ms"] = report_ms / iterations;
    state.counters["close_ms"] = close_ms;
}

// Following the journals, which grow as a running test's do.
void BM_AccuracyOnFollowedJournals(benchmark::State& state) {
    const std::string folder = followedFolder();
    auto window = std::make_unique<viewer::ViewerWindow>();
    window->followFolder(QString::fromStdString(folder));
    window->show();
    while (window->recording().rowCount(viewer::Source::Mcu) < std::size_t(framesIn(mcuSpan_s)) ||
           window->recording().rowCount(viewer::Source::Sm) < std::size_t(smSamples))
        window->pollNow();
    Growth growth(folder);
    QTimer grow;
    grow.setInterval(50);
    QObject::connect(&grow, &QTimer::timeout, [&growth] { growth.writeDue(); });
    grow.start();
    spin(1500);
    measure(state, std::move(window));
    fs::remove_all(folder);
}
BENCHMARK(BM_AccuracyOnFollowedJournals)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

// The finished test's workbooks, opened; the McuData rows at the line rate's frame period.
void BM_AccuracyOnOpenedWorkbooks(benchmark::State& state) {
    const QStringList paths = workbooks();
    auto window = std::make_unique<viewer::ViewerWindow>(1.0 / lineRate_Hz);
    QString problem;
    if (!window->openWorkbooks(paths, &problem)) {
        state.SkipWithError(qPrintable(problem));
        return;
    }
    window->show();
    spin(1500);
    measure(state, std::move(window));
}
BENCHMARK(BM_AccuracyOnOpenedWorkbooks)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
