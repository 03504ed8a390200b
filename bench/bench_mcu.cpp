// The MCU link: the frame decoder against the line rate, saving an hour-long McuData log,
// the close hand-over, the window's event loop during the Disconnect of an hour-long log,
// and a full-rate link over a pseudo-terminal with the real window.
//
// The pseudo-terminal run lasts VARNHOLT_PTY_SECONDS seconds (60 unless set).
#include "comNames.h"
#include "display.h"
#include "frameDecoder.h"
#include "localTimeZone.h"
#include "mcuDataList.h"
#include "mcuDataLog.h"
#include "mcuSimulator.h"
#include "noticeQueue.h"
#include "variantText.h"
#include "portLister.h"
#include "simRunner.h"
#include "threadMcu.h"

#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace serial;

namespace {

// User and system CPU time of this process so far.
double processCpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Frames per second of a 115200-baud line: 11520 bytes/s, 66 bytes a frame.
constexpr double lineRate_Hz = 115200.0 / 10.0 / 66.0;

std::vector<std::uint8_t> streamOf(int frames) {
    mcusim::McuSimulator sim({});
    std::vector<std::uint8_t> bytes = {0x5A, 0x5A};
    for (int i = 0; i < frames; ++i) {
        const auto f = sim.nextFrame();
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    return bytes;
}

// Feeds the stream to a fresh decoder in pieces of `piece` bytes per iteration and reports
// frames per second, also as a multiple of the line rate.
void decodeInPieces(benchmark::State& state, const std::vector<std::uint8_t>& bytes, std::size_t piece) {
    std::int64_t decoded = 0;
    for (auto _ : state) {
        mcu::FrameDecoder d;
        for (std::size_t i = 0; i < bytes.size(); i += piece) {
            d.feed(bytes.data() + i, std::min(piece, bytes.size() - i));
            while (d.hasFrame()) {
                benchmark::DoNotOptimize(d.takeFrame());
                ++decoded;
            }
        }
    }
    state.SetItemsProcessed(decoded);
    state.counters["x_line_rate"] =
        benchmark::Counter(double(decoded) / lineRate_Hz, benchmark::Counter::kIsRate);
}

void BM_DecodeFrames(benchmark::State& state) {
    const int frames = 10000;
    const auto bytes = streamOf(frames);
    decodeInPieces(state, bytes, bytes.size());
}
BENCHMARK(BM_DecodeFrames)->Unit(benchmark::kMillisecond);

// Decoding as the worker sees it: pieces of a pty read (here 64 bytes), and a damaged frame
// every 100.
void BM_DecodeDamagedStreamInPieces(benchmark::State& state) {
    mcusim::McuSimulator sim({});
    std::vector<std::uint8_t> bytes = {0x5A, 0x5A};
    for (int i = 0; i < 10000; ++i) {
        auto f = sim.nextFrame();
        if (i % 100 == 50)
            f.erase(f.begin() + 21);
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    decodeInPieces(state, bytes, 64);
}
BENCHMARK(BM_DecodeDamagedStreamInPieces)->Unit(benchmark::kMillisecond);

// One hour at 100 frames/s, held and written as the log does it.
void BM_SaveHourLog(benchmark::State& state) {
    const std::size_t frames = 360000;
    mcusim::McuSimulator sim({});
    mcu::McuDataLog log("bench");
    for (std::size_t i = 0; i < frames; ++i) {
        sim.nextFrame();
        mcu::FrameWords f{};
        std::copy(sim.lastWords().begin(), sim.lastWords().end(), f.begin());
        log.append(f);
    }
    char folderName[] = "/tmp/bench-mcu-XXXXXX";
    const std::string folder = ::mkdtemp(folderName) ? folderName : "/tmp";
    double fileBytes = 0;
    for (auto _ : state) {
        mcu::McuDataLog copy("bench");
        state.PauseTiming();
        for (std::size_t i = 0; i < frames; ++i)
            copy.append(log.row(i));
        state.ResumeTiming();
        const auto paths = copy.save(folder);
        state.PauseTiming();
        for (const auto& p : paths) {
            fileBytes = double(std::filesystem::file_size(p));
            std::filesystem::remove(p);
        }
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(std::int64_t(state.iterations() * frames));
    state.counters["bytes_per_frame_held"] = double(log.memoryBytes()) / double(frames);
    state.counters["file_MB"] = fileBytes / 1e6;
}
BENCHMARK(BM_SaveHourLog)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

class OnePortLister : public PortLister {
public:
    explicit OnePortLister(PortRecord r) : record_(std::move(r)) {}
    PortListing listPorts() override { return {record_}; }

private:
    const PortRecord record_;
};

class NoPorts : public PortLister {
public:
    PortListing listPorts() override { return {}; }
};

struct Pty {
    Pty() {
        char name[256] = {};
        openpty(&master, &slave, name, nullptr, nullptr);
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        path = name;
    }
    ~Pty() {
        ::close(slave);
        ::close(master);
    }
    int master = -1, slave = -1;
    std::string path;
};

bool waitFor(const std::function<bool()>& condition, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QTest::qWait(1);
    }
    return true;
}

// The window's path for one frame, as the GUI thread runs it: the notice taken from the
// queue, the one data list refilled in place, the fields whose text changed set, and the
// repaint. Frames of the simulator, so that the fields change as they do on the bench. With
// arg 0 the path as it was before (a new list of 32 values per frame, every field set).
void BM_WindowPathPerFrame(benchmark::State& state) {
    const bool before = state.range(0) == 0;
    MainWindow window;
    Ui_CusMainWindow::Environment e;
    e.mcuPortLister = std::make_shared<NoPorts>();
    e.smPortLister = std::make_shared<NoPorts>();
    Ui_CusMainWindow ui(&window, e);
    window.show();
    QLineEdit* fields[32] = {};
    int found = 0;
    for (QLineEdit* edit : window.findChildren<QLineEdit*>())
        if (edit->objectName().startsWith("lineEdit_Mcu") && edit->objectName() != "lineEdit_McuStatus" &&
            edit->objectName() != "lineEdit_McuBatRunFile" && found < 32)
            fields[found++] = edit;
    mcusim::McuSimulator sim({});
    sim.beginSession();
    std::vector<mcu::FrameWords> frames;
    for (int k = 0; k < 1000; ++k) {
        sim.nextFrame();
        mcu::FrameWords f{};
        const auto w = sim.lastWords();
        for (std::size_t i = 0; i < f.size() && i < w.size(); ++i)
            f[i] = w[i];
        frames.push_back(f);
    }
    mcu::NoticeQueue queue;
    std::vector<mcu::Notice> taken;
    QVariantList shown;
    std::size_t k = 0;
    for (auto _ : state) {
        const mcu::FrameWords& frame = frames[k++ % frames.size()];
        if (before) {
            const QVariantList list = mcu::dataList(frame);
            for (int i = 0; i < 32; ++i)
                fields[i]->setText(common::textForm(list.at(i)));
        } else {
            queue.pushFrame(1, frame);
            queue.takeAll(taken);
            mcu::fillDataList(taken.front().frame, shown);
            ui.mcu_DataDisplay(shown);
        }
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(BM_WindowPathPerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Runs the GUI thread's event loop as the program does, for `ms` (a waitFor's 1 ms polling
// would cost more than the window itself).
void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// closeComPort from the GUI thread while the worker waits for bytes: the whole hand-over,
// from the call to its return with the port closed by the worker.
void BM_CloseWhileWaiting(benchmark::State& state) {
    Pty pty;
    const int number = ComNames::instance().numberFor(pty.path);
    const std::string description = portDescription("Bench MCU", pty.path, number);
    Thread_McuComToolHandle worker(
        std::make_shared<OnePortLister>(PortRecord{pty.path, description}));
    char folderName[] = "/tmp/bench-mcu-XXXXXX";
    worker.setOutputDirectory(::mkdtemp(folderName));
    worker.setListingInterval(std::chrono::hours(1));
    int opened = 0;
    QObject::connect(&worker, &Thread_McuComToolHandle::signalComLog,
                     [&](const QString& t) { opened += t.endsWith("open success!"); });
    worker.start();
    for (auto _ : state) {
        state.PauseTiming();
        const int before = opened;
        worker.openComPort(QString::fromStdString(description));
        waitFor([&] { return opened > before; }, 10000);
        state.ResumeTiming();
        worker.closeComPort();
    }
    worker.stopAndWait();
    std::filesystem::remove_all(folderName);
}
BENCHMARK(BM_CloseWhileWaiting)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The Disconnect of an hour-long log (360,000 frames) with the real window: how long the
// window's event loop stops at worst (a 1 ms timer's largest gap) from the click until the
// file is in place, and how long that takes.
void BM_DisconnectStall(benchmark::State& state) {
    constexpr int frames = 360000;
    mcusim::McuSimulator sim({});
    std::vector<mcu::FrameWords> rows(frames);
    for (auto& f : rows) {
        sim.nextFrame();
        std::copy(sim.lastWords().begin(), sim.lastWords().end(), f.begin());
    }
    double worstGap_ms = 0, saveTime_ms = 0, clickTime_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Pty pty;
        const int number = ComNames::instance().numberFor(pty.path);
        const std::string description = portDescription("Bench MCU", pty.path, number);
        char folderName[] = "/tmp/bench-mcu-XXXXXX";
        const std::string folder = ::mkdtemp(folderName);
        MainWindow window;
        Ui_CusMainWindow::Environment e;
        e.mcuPortLister = std::make_shared<OnePortLister>(PortRecord{pty.path, description});
        e.smPortLister = std::make_shared<NoPorts>();
        Ui_CusMainWindow ui(&window, e);
        Thread_McuComToolHandle& worker = *ui.thread_McuComToolHandle;
        worker.setOutputDirectory(folder);
        window.show();
        if (!waitFor([&] { return ui.comboBox_McuPortSelection->count() > 0; }, 10000)) {
            state.SkipWithError("no port listed");
            return;
        }
        ui.mcu_ComPortOpen();
        if (!waitFor([&] { return ui.lineEdit_McuStatus->text().endsWith("open success!"); },
                     10000)) {
            state.SkipWithError("no open");
            return;
        }
        const std::uint64_t generation = worker.linkState().view().generation;
        for (const auto& f : rows)
            worker.mcuLog().append(generation, f);

        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.elapsed(), worst = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        tick.start(1);
        waitFor([] { return false; }, 50);
        state.ResumeTiming();

        worst = 0;
        last = clock.elapsed();
        const qint64 start = clock.elapsed();
        // The click's handler, as the button runs it; the gap it leaves counts too.
        ui.mcu_ComPortClose();
        clickTime_ms = double(clock.elapsed() - start);
        worst = std::max(worst, clock.elapsed() - last);
        waitFor([&] { return worker.savesDone(); }, 60000);
        saveTime_ms = double(clock.elapsed() - start);
        worstGap_ms = std::max(worstGap_ms, double(worst));

        state.PauseTiming();
        tick.stop();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
    state.counters["event_loop_worst_gap_ms"] = worstGap_ms;
    state.counters["disconnect_handler_ms"] = clickTime_ms;
    state.counters["save_done_after_ms"] = saveTime_ms;
}
BENCHMARK(BM_DisconnectStall)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The simulated MCU at the full line rate for a minute, the real window showing each frame:
// frames lost, the window's largest delay in answering a 10 ms timer, and CPU time.
void BM_PtyFullRate(benchmark::State& state) {
    const char* env = std::getenv("VARNHOLT_PTY_SECONDS");
    const double seconds = env ? std::atof(env) : 60.0;
    for (auto _ : state) {
        Pty pty;
        const int number = ComNames::instance().numberFor(pty.path);
        const std::string description = portDescription("Bench MCU", pty.path, number);
        char folderName[] = "/tmp/bench-mcu-XXXXXX";
        const std::string folder = ::mkdtemp(folderName);

        MainWindow window;
        Ui_CusMainWindow::Environment e;
        e.mcuPortLister = std::make_shared<OnePortLister>(PortRecord{pty.path, description});
        e.smPortLister = std::make_shared<NoPorts>();
        Ui_CusMainWindow ui(&window, e);
        ui.thread_McuComToolHandle->setOutputDirectory(folder);
        window.show();
        long shown = 0;
        QObject::connect(ui.thread_McuComToolHandle.get(), &Thread_McuComToolHandle::signalComData,
                         [&](const QVariantList& l) { shown += l.isEmpty() ? 0 : 1; });
        if (!waitFor([&] { return ui.comboBox_McuPortSelection->count() > 0; }, 10000)) {
            state.SkipWithError("no port listed");
            return;
        }
        ui.mcu_ComPortOpen();
        if (!waitFor([&] { return ui.lineEdit_McuStatus->text().endsWith("open success!"); },
                     10000)) {
            state.SkipWithError("no open");
            return;
        }

        mcusim::SimOptions o;
        o.rate_Hz = lineRate_Hz;
        mcusim::McuSimulator sim(o);
        mcusim::SimRunner runner(sim, pty.master, false);
        std::thread simThread([&] { runner.run(); });

        // The GUI thread's responsiveness: how late a 10 ms timer fires at worst.
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.elapsed(), worstLate_ms = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worstLate_ms = std::max(worstLate_ms, now - last - 10);
            last = now;
        });
        tick.start(10);

        const double cpuBefore = processCpuSeconds();
        runner.startSession();
        runEventLoop(int(seconds * 1000));
        runner.stop();
        simThread.join();
        const long sent = runner.framesSent();
        // Every frame sent has been taken once the link has caught up (the first lies before
        // the link's first sync pair); frames the window had not shown yet were merged.
        Thread_McuComToolHandle& worker = *ui.thread_McuComToolHandle;
        waitFor([&] { return long(worker.mcuLog().rowCount()) >= sent - 1; }, 10000);
        const long taken = long(worker.mcuLog().rowCount());
        const double cpuAfter = processCpuSeconds();
        tick.stop();
        ui.mcu_ComPortClose();

        state.counters["frames_sent"] = double(sent);
        state.counters["frames_shown"] = double(shown);
        state.counters["frames_lost"] = double(sent - 1 - taken);
        state.counters["frames_merged"] = double(worker.framesMerged());
        state.counters["sent_per_s"] = double(sent) / seconds;
        state.counters["gui_worst_late_ms"] = double(worstLate_ms);
        state.counters["cpu_share_of_a_core"] = (cpuAfter - cpuBefore) / seconds;
        std::filesystem::remove_all(folder);
    }
}
BENCHMARK(BM_PtyFullRate)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The program at the full line rate of the simulator program (`--rate max`, its own
// process), for VARNHOLT_PTY_SECONDS (60): the window and both workers as the program runs
// them, with the program's own port lister on a private virtual port folder. The CPU time is
// this process's alone.
void BM_ProgramFullRate(benchmark::State& state) {
    const char* env = std::getenv("VARNHOLT_PTY_SECONDS");
    const double seconds = env ? std::atof(env) : 60.0;
    for (auto _ : state) {
        char portsName[] = "/tmp/bench-ports-XXXXXX";
        const std::string ports = ::mkdtemp(portsName);
        char folderName[] = "/tmp/bench-mcu-XXXXXX";
        const std::string folder = ::mkdtemp(folderName);
        MainWindow window;
        Ui_CusMainWindow::Environment e;
        e.mcuPortLister = std::make_shared<SystemPortLister>(ports);
        e.smPortLister = std::make_shared<SystemPortLister>(ports);
        Ui_CusMainWindow ui(&window, e);
        ui.thread_McuComToolHandle->setOutputDirectory(folder);
        window.show();
        QProcess sim;
        sim.start(VARNHOLT_MCU_SIM, {"--rate", "max", "--port-dir", QString::fromStdString(ports),
                                     "--link-name", "Bench MCU", "--exit-with-parent"});
        QComboBox* box = ui.comboBox_McuPortSelection;
        auto simIndex = [&] { return box->findText("Bench MCU", Qt::MatchStartsWith); };
        if (!sim.waitForStarted(10000) || !waitFor([&] { return simIndex() >= 0; }, 10000)) {
            state.SkipWithError("no simulator port listed");
            return;
        }
        box->setCurrentIndex(simIndex());
        const double cpuBefore = processCpuSeconds();
        ui.mcu_ComPortOpen();
        runEventLoop(int(seconds * 1000));
        const double cpuAfter = processCpuSeconds();
        const auto rows = ui.thread_McuComToolHandle->mcuLog().rowCount();
        const auto merged = ui.thread_McuComToolHandle->framesMerged();
        ui.mcu_ComPortClose();
        sim.terminate();
        sim.waitForFinished(10000);
        state.counters["frames_taken"] = double(rows);
        state.counters["taken_per_s"] = double(rows) / seconds;
        state.counters["frames_merged"] = double(merged);
        state.counters["cpu_share_of_a_core"] = (cpuAfter - cpuBefore) / seconds;
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(ports);
    }
}
BENCHMARK(BM_ProgramFullRate)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The idle program in the worst case of a busy machine for its port lists: a link made by
// hand is listed (so /dev/pts is watched) while another process opens and closes a terminal
// pair 50 times a second, for VARNHOLT_IDLE_SECONDS (30). CPU time of this process alone.
void BM_IdleWhileTerminalsChurn(benchmark::State& state) {
    const char* env = std::getenv("VARNHOLT_IDLE_SECONDS");
    const double seconds = env ? std::atof(env) : 30.0;
    for (auto _ : state) {
        char portsName[] = "/tmp/bench-ports-XXXXXX";
        const std::string ports = ::mkdtemp(portsName);
        Pty held;
        if (::symlink(held.path.c_str(), (ports + "/By hand").c_str()) != 0) {
            state.SkipWithError("cannot make the hand-made link");
            return;
        }
        MainWindow window;
        Ui_CusMainWindow::Environment e;
        e.mcuPortLister = std::make_shared<SystemPortLister>(ports);
        e.smPortLister = std::make_shared<SystemPortLister>(ports);
        Ui_CusMainWindow ui(&window, e);
        window.show();
        QProcess churn;
        churn.start("/usr/bin/python3", {"-c", "import os, time\n"
                                               "while True:\n"
                                               "    m, s = os.openpty(); os.close(s); os.close(m)\n"
                                               "    time.sleep(0.02)\n"});
        if (!churn.waitForStarted(10000) ||
            !waitFor([&] { return ui.comboBox_McuPortSelection->findText("By hand", Qt::MatchStartsWith) >= 0; },
                     10000)) {
            state.SkipWithError("no hand-made port listed");
            return;
        }
        runEventLoop(2000);
        const double cpuBefore = processCpuSeconds();
        runEventLoop(int(seconds * 1000));
        const double cpuAfter = processCpuSeconds();
        churn.kill();
        churn.waitForFinished(10000);
        state.counters["cpu_share_of_a_core"] = (cpuAfter - cpuBefore) / seconds;
        std::filesystem::remove_all(ports);
    }
}
BENCHMARK(BM_IdleWhileTerminalsChurn)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // As the program starts (main.cpp).
    app::readLocalTimeZoneOnce();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
