// The viewer on logs of the largest sizes we expect:
// - opening a finished test: a 561,507-row SmData log (six and a half days at 1 Hz) and a
//   626,000-frame McuData log (an hour at the full line rate, two files), written by the
//   program's own log writers; reported with the process's peak RSS; against the inflating
//   of the same sheets alone, on one thread (the floor of any reader of these files);
// - the first full plot of that pair in the real window, offscreen: from "open" to the chart
//   drawn at the laid-out width (reading the workbooks, then the plot: read_ms, plot_ms);
// - "Compare..." with that pair over the same pair shown: from the request to the overlay
//   drawn (compare_ms: reading in the compare thread while the window waits, aligning, the
//   first draw), and a redraw with the overlay against one without it (refresh_ms);
// - following a test at the full MCU line rate: the real varnholt-view, offscreen, on a folder
//   whose McuData journal grows by 174.5 frames a second (115200 baud, 66 bytes a frame) and
//   whose SmData journal grows by a sample a second, after a head start of an hour of frames;
//   reported as the viewer's CPU time over wall time, in percent of one core; also with a
//   charge to full first, so that the error panel has a reference for every frame.
//   VARNHOLT_FOLLOW_SECONDS sets the measured time (20 s by default).
#include "logParts.h"
#include "chartPanel.h"
#include "comparePanel.h"
#include "mcuDataLog.h"
#include "smDataLog.h"
#include "viewerWindow.h"
#include "workbookLogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QtCharts/QLineSeries>

#include <benchmark/benchmark.h>
#include <zip.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sourcemeter;

namespace {

constexpr std::size_t smRows = 561507;
constexpr std::size_t mcuFrames = 626000;
constexpr double lineRate_Hz = 115200.0 / 10.0 / 66.0;

// The logs take a minute to write, so they are kept between runs in a folder of their own
// (VARNHOLT_BENCH_DIR, or /tmp/varnholt-bench-viewer-<uid>).
std::string benchFolder() {
    static const std::string path = [] {
        const char* env = std::getenv("VARNHOLT_BENCH_DIR");
        const std::string p =
            env ? std::string(env) : "/tmp/varnholt-bench-viewer-" + std::to_string(getuid());
        std::filesystem::create_directories(p);
        return p;
    }();
    return path;
}

mcu::FrameWords frameAt(std::size_t n) {
    mcu::FrameWords w{};
    const double t = double(n) / lineRate_Hz;
    w[0] = std::int16_t(n & 0x7FFF);
    w[1] = std::int16_t(3700 + std::lround(300 * std::sin(t / 900)));
    w[2] = std::int16_t(std::lround(-930 + 50 * std::sin(t / 7)));
    w[5] = 25;
    w[6] = std::int16_t(1000 - n * 1000 / mcuFrames);
    w[7] = std::int16_t(w[6] - 12);
    w[8] = std::int16_t(w[6] - 5);
    w[10] = 3100;
    w[11] = 3050;
    return w;
}

// Writes both logs in a child process, so that the writers' memory does not count in the
// peak RSS of the reading below.
void writeLogs(std::string* smPath, std::string* mcuPath) {
    const std::string dir = benchFolder();
    *smPath = dir + "/2026-12-18-08-00-SmData.xlsx";
    *mcuPath = dir + "/2026-12-18-08-00-McuData.xlsx";
    if (std::filesystem::exists(*smPath) && std::filesystem::exists(*mcuPath))
        return;
    const pid_t child = fork();
    if (child == 0) {
        std::vector<SmDataLog::Row> rows(smRows);
        for (std::size_t i = 0; i < smRows; ++i)
            rows[i] = {std::int64_t(i), std::round((3700 + 400 * std::sin(i / 3000.0)) * 10) / 10,
                       i % 4000 < 1200 ? -930.0 : -1.0};
        writeSmDataWorkbook(*smPath, rows);
        mcu::McuDataLog log("2026-12-18-08-00");
        for (std::size_t n = 0; n < mcuFrames; ++n)
            log.append(frameAt(n));
        log.save(dir);
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "bench_viewer: writing the logs failed\n");
}

void BM_OpenFinishedTest(benchmark::State& state) {
    std::string sm, mcu;
    writeLogs(&sm, &mcu);
    std::size_t rows = 0, files = 0;
    for (auto _ : state) {
        viewer::Recording rec;
        viewer::loadWorkbookLogs({sm, mcu}, rec, 1.0 / lineRate_Hz);
        rows = rec.rowCount(viewer::Source::Sm) + rec.rowCount(viewer::Source::Mcu);
        files = common::logFiles(mcu).size() + common::logFiles(sm).size();
        benchmark::DoNotOptimize(rec);
    }
    if (rows != smRows + mcuFrames)
        state.SkipWithError("not every row was read");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["rows"] = double(rows);
    state.counters["files"] = double(files);
    state.counters["peakRSS_MB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_OpenFinishedTest)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of the open above: libzip inflating the sheet entries of the same files (with
// their CRC), one after the other on one thread.
void BM_InflateFinishedTest(benchmark::State& state) {
    std::string sm, mcu;
    writeLogs(&sm, &mcu);
    std::vector<std::string> files = common::logFiles(mcu);
    const std::vector<std::string> smFiles = common::logFiles(sm);
    files.insert(files.begin(), smFiles.begin(), smFiles.end());
    std::vector<char> buffer(1024 * 1024);
    std::uint64_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (const std::string& file : files) {
            int error = 0;
            zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &error);
            zip_file_t* f = z ? zip_fopen(z, "xl/worksheets/sheet1.xml", 0) : nullptr;
            if (!f) {
                state.SkipWithError("no sheet entry");
                return;
            }
            for (zip_int64_t got; (got = zip_fread(f, buffer.data(), buffer.size())) > 0;)
                total += std::uint64_t(got);
            zip_fclose(f);
            zip_close(z);
        }
    }
    state.counters["sheet_MB"] = double(total) / 1e6;
}
BENCHMARK(BM_InflateFinishedTest)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstFullPlot(benchmark::State& state) {
    std::string sm, mcu;
    writeLogs(&sm, &mcu);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_viewer";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    double read_ms = 0, plot_ms = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        viewer::ViewerWindow window(1.0 / lineRate_Hz);
        window.resize(1280, 760);
        QString error;
        if (!window.openWorkbooks({QString::fromStdString(sm), QString::fromStdString(mcu)},
                                  &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        read_ms = double(clock.nsecsElapsed()) / 1e6;
        window.show();
        // Drawn once the layout has given the plot its width: then the points exceed the
        // 100 columns of the plot before layout.
        viewer::ChartPanel* chart = window.chartPanel();
        while (chart->series(viewer::SmVoltage)->count() <= 2 * 100 + 2 && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        plot_ms = double(clock.nsecsElapsed()) / 1e6 - read_ms;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["read_ms"] = read_ms;
    state.counters["plot_ms"] = plot_ms;
}
BENCHMARK(BM_FirstFullPlot)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_CompareOverlay(benchmark::State& state) {
    std::string sm, mcu;
    writeLogs(&sm, &mcu);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_viewer";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    const QStringList pair = {QString::fromStdString(sm), QString::fromStdString(mcu)};
    viewer::ViewerWindow window(1.0 / lineRate_Hz);
    window.resize(1280, 760);
    QString error;
    if (!window.openWorkbooks(pair, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    window.show();
    viewer::ChartPanel* chart = window.chartPanel();
    while (chart->series(viewer::SmVoltage)->count() <= 2 * 100 + 2)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto refresh_ms = [chart] {
        QElapsedTimer clock;
        clock.start();
        chart->refresh();
        return double(clock.nsecsElapsed()) / 1e6;
    };
    const double plain_ms = refresh_ms();
    double compare_ms = 0, overlay_ms = 0;
    viewer::ComparePanel* panel = window.comparePanel();
    for (auto _ : state) {
        panel->remove();
        QElapsedTimer clock;
        clock.start();
        window.compareWith(pair);
        while (panel->busy() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        compare_ms = double(clock.nsecsElapsed()) / 1e6;
        if (!panel->drawn()) {
            state.SkipWithError(qPrintable(window.comparePanel()->problem()));
            break;
        }
        state.SetIterationTime(compare_ms / 1000.0);
        overlay_ms = refresh_ms();
    }
    state.counters["compare_ms"] = compare_ms;
    state.counters["refresh_ms"] = overlay_ms;
    state.counters["refresh_plain_ms"] = plain_ms;
}
BENCHMARK(BM_CompareOverlay)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

std::string frameLine(std::int64_t ms, std::size_t n) {
    const mcu::FrameWords w = frameAt(n);
    std::string line = "F " + std::to_string(ms);
    for (std::int16_t v : w)
        line += " " + std::to_string(v);
    return line + "\n";
}

// fullFirst: the first minute charges to 4150 mV, so that the rest is a discharge from full and
// the error panel has a reference for every frame after it.
std::string sampleLine(std::int64_t ms, std::int64_t i, bool fullFirst) {
    if (fullFirst && i < 60)
        return "S " + std::to_string(ms) + " 4 1 " + std::to_string(i) + " 4150.5 1500\n";
    return "S " + std::to_string(ms) + " 4 3 " + std::to_string(i) + " " +
           std::to_string(3700 + int(i % 300)) + ".5 -930\n";
}

// User plus system CPU seconds of a process.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    double utime = 0, stime = 0;
    for (int k = 3; k <= 15 && fields >> f; ++k) {
        if (k == 14)
            utime = std::stod(f);
        if (k == 15)
            stime = std::stod(f);
    }
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

class Writer {
public:
    Writer(const std::string& dir, bool fullFirst)
        : fullFirst_(fullFirst), sm_(dir + "/2026-12-24-21-00-SmData.journal", std::ios::binary),
          mcu_(dir + "/2026-12-24-21-00-McuData.journal", std::ios::binary),
          start_ms_(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count() -
                    3600000) {
        sm_ << "varnholt-journal 1 SmData 2026-12-24-21-00-SmData\n"
            << "P " << start_ms_
            << " 4 3 pulse train -930 mA / -620 mA, work 3600 s, rest 1200 s, until 2800 mV\n";
        mcu_ << "varnholt-journal 1 McuData 2026-12-24-21-00-McuData\n";
        // The head start: an hour of both.
        while (frames_ < mcuFrames)
            writeUpTo(3600.0);
        sm_.flush();
        mcu_.flush();
    }
    // Writes every row due by `t_s` seconds after the start.
    void writeUpTo(double t_s) {
        std::string text;
        while (double(frames_) / lineRate_Hz <= t_s) {
            text +=
                frameLine(start_ms_ + std::llround(double(frames_) / lineRate_Hz * 1000), frames_);
            ++frames_;
        }
        mcu_ << text;
        while (double(samples_) <= t_s) {
            sm_ << sampleLine(start_ms_ + samples_ * 1000, samples_, fullFirst_);
            ++samples_;
        }
        sm_.flush();
        mcu_.flush();
    }
    std::size_t frames() const { return frames_; }

private:
    bool fullFirst_;
    std::ofstream sm_, mcu_;
    std::int64_t start_ms_;
    std::size_t frames_ = 0;
    std::int64_t samples_ = 0;
};

void BM_FollowAtFullLineRate(benchmark::State& state) {
    const char* env = std::getenv("VARNHOLT_FOLLOW_SECONDS");
    const double seconds = env ? std::atof(env) : 20.0;
    const std::string dir = benchFolder() + "/follow";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (auto _ : state) {
        Writer writer(dir, state.range(0) != 0);
        const pid_t viewer = fork();
        if (viewer == 0) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            execl(VARNHOLT_VIEW, VARNHOLT_VIEW, dir.c_str(), static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        // Rows are written every 50 ms, paced on the steady clock (the journal writer flushes
        // at least once a second; more often is the harder case for the viewer).
        using clock = std::chrono::steady_clock;
        const auto begin = clock::now();
        auto next = begin;
        auto runFor = [&](double until_s) {
            while (std::chrono::duration<double>(clock::now() - begin).count() < until_s) {
                next += std::chrono::milliseconds(50);
                std::this_thread::sleep_until(next);
                writer.writeUpTo(3600.0 +
                                 std::chrono::duration<double>(clock::now() - begin).count());
            }
        };
        // The viewer first reads the hour already written; measured from when it keeps up.
        double settled = 0;
        for (int s = 1; s <= 60; ++s) {
            const double before = cpuSeconds(viewer);
            runFor(double(s));
            if (cpuSeconds(viewer) - before < 0.2) {
                settled = double(s);
                break;
            }
        }
        const double cpu0 = cpuSeconds(viewer);
        const auto t0 = clock::now();
        runFor(settled + seconds);
        const double cpu = cpuSeconds(viewer) - cpu0;
        const double wall = std::chrono::duration<double>(clock::now() - t0).count();
        kill(viewer, SIGTERM);
        int status = 0;
        waitpid(viewer, &status, 0);
        state.counters["viewer_cpu_pct"] = cpu / wall * 100.0;
        state.counters["settled_s"] = settled;
        state.counters["frames"] = double(writer.frames());
        state.SetIterationTime(wall);
    }
    std::filesystem::remove_all(dir);
}
// Argument 1: the SmData log starts with a charge to full, so the error panel under the plot
// computes the error of every frame that comes.
BENCHMARK(BM_FollowAtFullLineRate)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
