// The viewer's redraw pace while it follows a growing SmData journal in the real window,
// offscreen: a seven-minute record (argument 0, redrawn once a second) and a six-day one at 1 Hz
// (argument 1, at most every five seconds). A writer appends one sample a second on the steady
// clock; a redraw is seen as the time axis growing to a new row. Reported: the mean and longest
// time between redraws (gap_ms, max_gap_ms) and the longest time from a row's write to the
// redraw that shows it (max_delay_ms, which includes the up to 250 ms until the poll reads it).
// VARNHOLT_PACE_SECONDS sets the measured time (20 s by default).
#include "chartPanel.h"
#include "viewerWindow.h"

#include <QApplication>
#include <QtCharts/QCategoryAxis>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int64_t start_ms = 1797800000000;

std::string sampleLine(std::int64_t i) {
    return "S " + std::to_string(start_ms + i * 1000) + " 4 1 " + std::to_string(i) + " " +
           std::to_string(3700 + i % 300) + ".5 -930\n";
}

void BM_RedrawPace(benchmark::State& state) {
    const char* env = std::getenv("VARNHOLT_PACE_SECONDS");
    const double seconds = env ? std::atof(env) : 20.0;
    const std::int64_t rows = state.range(0) == 0 ? 420 : 518400;
    const std::string dir = "/tmp/varnholt-bench-pace-" + std::to_string(getuid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/2026-12-18-08-00-SmData.journal";
    {
        std::ofstream sm(path, std::ios::binary);
        sm << "varnholt-journal 1 SmData 2026-12-18-08-00-SmData\n"
           << "P " << start_ms << " 4 1 discharge 930 mA\n";
        for (std::int64_t i = 0; i < rows; ++i)
            sm << sampleLine(i);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_viewer_pace";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        viewer::ViewerWindow window;
        window.resize(1280, 960);
        window.show();
        window.followFolder(QString::fromStdString(dir));
        while (window.recording().rowCount(viewer::Source::Sm) < std::size_t(rows))
            window.pollNow();
        QApplication::processEvents();
        // Redraws: the time axis' end reaching a row's time.
        std::vector<std::pair<clock::time_point, double>> redraws;
        QObject::connect(window.chartPanel()->timeAxis(), &QtCharts::QValueAxis::rangeChanged,
                         [&redraws](qreal, qreal to) { redraws.push_back({clock::now(), to}); });
        std::vector<std::pair<clock::time_point, double>> written;
        std::ofstream sm(path, std::ios::binary | std::ios::app);
        const auto begin = clock::now();
        std::int64_t next = rows;
        while (clock::now() - begin < std::chrono::duration<double>(seconds)) {
            const auto due = begin + std::chrono::seconds(next - rows);
            if (clock::now() >= due) {
                sm << sampleLine(next);
                sm.flush();
                written.push_back({clock::now(), double(start_ms + next * 1000)});
                ++next;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            usleep(2000);
        }
        std::vector<double> gaps, delays;
        for (std::size_t k = 1; k < redraws.size(); ++k)
            gaps.push_back(std::chrono::duration<double, std::milli>(redraws[k].first - redraws[k - 1].first).count());
        for (const auto& [at, t] : written) {
            const auto shown = std::find_if(redraws.begin(), redraws.end(),
                                            [t = t](const auto& r) { return r.second >= t; });
            if (shown != redraws.end())
                delays.push_back(std::chrono::duration<double, std::milli>(shown->first - at).count());
        }
        // The first gaps include the start; the last row may not be drawn yet.
        if (gaps.size() > 2)
            gaps.erase(gaps.begin());
        double sum = 0;
        for (double g : gaps)
            sum += g;
        state.counters["redraws"] = double(redraws.size());
        state.counters["gap_ms"] = gaps.empty() ? 0 : sum / double(gaps.size());
        state.counters["max_gap_ms"] = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
        state.counters["max_delay_ms"] = delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());
        state.counters["rows_drawn"] = double(delays.size());
        state.counters["rows_written"] = double(written.size());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RedrawPace)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
