// The viewer's cursor on the large pair, in the real window offscreen: six and a half days of
// SmData at 1 Hz (561,507 rows) and its last hour of McuData at the full line rate (626,000
// frames), followed as journals, with a charge to full just before that hour so that the error
// panels hold a point per frame. A cursor move is one mouse move over the plot with what it
// causes: the readout read from the full-resolution rows, the lines placed, and the painting
// the window's event loop does for it (what the move made dirty: the lines' strips and the
// readout; the window is not forced to repaint whole). Reported: the mean (the benchmark's
// time), the median and the longest move, how many moves painted the plot (all, or the
// benchmark measures nothing), and the time of the first full load for scale. Argument 0: cursor
// A fixed near the end; 1: A and B fixed six days apart; 2: that with the statistics shown.
#include "chartCursor.h"
#include "chartPanel.h"
#include "chartView.h"
#include "cursorReadout.h"
#include "errorPanel.h"
#include "viewerWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QtCharts/QChart>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

constexpr std::size_t smRows = 561507;
constexpr std::size_t mcuFrames = 626000;
constexpr double lineRate_Hz = 115200.0 / 10.0 / 66.0;
constexpr std::int64_t start_ms = 1797800000000;

std::string folder() {
    const char* env = std::getenv("VARNHOLT_BENCH_DIR");
    const std::string p = (env ? std::string(env) : "/tmp/varnholt-bench-viewer-" + std::to_string(getuid())) +
                          "/cursor";
    return p;
}

// Written once and kept: a charge ends an hour before the record's end, a discharge follows.
void writeJournals(const std::string& dir) {
    if (std::filesystem::exists(dir + "/done"))
        return;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream sm(dir + "/2026-12-18-08-00-SmData.journal", std::ios::binary);
    std::ofstream mcu(dir + "/2026-12-18-08-00-McuData.journal", std::ios::binary);
    sm << "varnholt-journal 1 SmData 2026-12-18-08-00-SmData\n"
       << "P " << start_ms << " 4 1 cycling\n";
    const std::size_t fullAt = smRows - 3600;
    for (std::size_t i = 0; i < smRows; ++i) {
        const bool charging = i < fullAt && (i % 20000 < 12000 || i + 600 >= fullAt);
        const double v = charging ? 4150.5 : 3700 + 400 * std::sin(double(i) / 3000.0);
        sm << "S " << start_ms + std::int64_t(i) * 1000 << " 4 1 " << i << " " << v << " "
           << (charging ? "1500" : "-930") << "\n";
    }
    mcu << "varnholt-journal 1 McuData 2026-12-18-08-00-McuData\n";
    const std::int64_t mcuStart_ms = start_ms + std::int64_t(fullAt) * 1000 - 5000;
    for (std::size_t n = 0; n < mcuFrames; ++n) {
        const double t = double(n) / lineRate_Hz;
        const long soc = 1000 - long(n * 1000 / mcuFrames); // tenths of a percent, 100 % to 0 %
        mcu << "F " << mcuStart_ms + std::llround(t * 1000) << " " << (n & 0x7FFF) << " "
            << 3700 + std::lround(300 * std::sin(t / 900)) << " " << std::lround(-930 + 50 * std::sin(t / 7))
            << " 0 0 25 " << soc << " " << soc - 10 << " " << soc - 5 << " 0 3100 3050";
        for (int k = 12; k < 32; ++k)
            mcu << " 0";
        mcu << "\n";
    }
    std::ofstream(dir + "/done") << "1\n";
}

void BM_CursorMove(benchmark::State& state) {
    const std::string dir = folder();
    writeJournals(dir);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_viewer_cursor";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    viewer::ViewerWindow window;
    window.resize(1280, 960);
    window.show();
    QElapsedTimer load;
    load.start();
    window.followFolder(QString::fromStdString(dir));
    while (window.recording().rowCount(viewer::Source::Sm) < smRows ||
           window.recording().rowCount(viewer::Source::Mcu) < mcuFrames) {
        if (load.elapsed() > 120000) {
            state.SkipWithError("the journals were not read in two minutes");
            return;
        }
        window.pollNow();
    }
    window.pollNow();
    QApplication::processEvents();
    const double load_ms = double(load.nsecsElapsed()) / 1e6;
    viewer::ChartView* view = window.chartPanel()->view();
    const QRectF area = view->chart()->plotArea();
    const auto along = [&window](double fraction) {
        const viewer::ChartPanel* p = window.chartPanel();
        return p->shownFrom_ms() + fraction * (p->shownTo_ms() - p->shownFrom_ms());
    };
    // Argument 1: A and B fixed six days apart, so that every move also reads B - A and the
    // statistics between them.
    // Argument 2: that with the statistics between A and B in the readout.
    if (state.range(0) == 2)
        window.cursorReadout()->setStatisticsShown(true);
    if (state.range(0) >= 1) {
        window.chartCursor()->set(viewer::ChartCursor::A, along(0.02));
        window.chartCursor()->set(viewer::ChartCursor::B, along(0.98));
    } else {
        window.chartCursor()->set(viewer::ChartCursor::A, along(0.98));
    }
    std::vector<double> moves_ms;
    int k = 0, painted = 0;
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    for (auto _ : state) {
        // Across the plot and back, over the hour of frames and the days before it.
        const double x = area.left() + 1 + std::fmod(k++ * 7.0, area.width() - 2);
        QElapsedTimer clock;
        clock.start();
        QMouseEvent move(QEvent::MouseMove, QPointF(x, area.center().y()), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        const int paintsBefore = counter.paints;
        QApplication::sendEvent(view->viewport(), &move);
        // The scene's changes reach the view by a queued call, its update by a posted event.
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
        painted += counter.paints > paintsBefore;
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        moves_ms.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    std::sort(moves_ms.begin(), moves_ms.end());
    state.counters["median_ms"] = moves_ms[moves_ms.size() / 2];
    state.counters["max_ms"] = moves_ms.back();
    state.counters["load_ms"] = load_ms;
    state.counters["moves_painted"] = painted;
    state.counters["error_points"] = double(window.errorTrack().pointCount());
}
BENCHMARK(BM_CursorMove)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(300)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
