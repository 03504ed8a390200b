// Source-meter benchmarks.
//
// BM_SmDataSave: writing a 24-hour SmData log (86,400 rows) at the end of a test.
//
// BM_PacingAgainstSimulator: the real pacing of a step on the real clock, against the
// simulator program on a pseudo-terminal through our VISA layer: batteryRest for
// VARNHOLT_PACING_SECONDS seconds (default 60; 600 for the ten-minute figure). Reports how far
// each sample's first query lies after its one-second tick (mean and worst, ms), the drift
// between the first and the last sample's offset, and the ticks that were skipped.
#include "clock.h"
#include "comNames.h"
#include "resourceManager.h"
#include "smCommands.h"
#include "smDataLog.h"
#include "testSteps.h"
#include "visaError.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace common;
using namespace serial;
using namespace sourcemeter;

namespace {

std::string makeTempDir() {
    char dir[] = "/tmp/varnholt-bench-XXXXXX";
    if (!::mkdtemp(dir))
        std::abort();
    return dir;
}

void removeTree(const std::string& dir) {
    const std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}

void BM_SmDataSave(benchmark::State& state) {
    const int rows = int(state.range(0));
    const std::string dir = makeTempDir();
    for (auto _ : state) {
        state.PauseTiming();
        SmDataLog log(dir);
        for (int k = 0; k < rows; ++k)
            log.addRow(3700.0 + (k % 5000) * 0.1, -310.0 + (k % 7) * 0.1, 1);
        state.ResumeTiming();
        const SmDataLog::SaveResult r = log.excelSave();
        state.PauseTiming();
        if (r.kind != SmDataLog::SaveResult::Kind::Saved) {
            state.SkipWithError(("save failed: " + r.error).c_str());
            break;
        }
        std::remove(r.path.c_str());
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    removeTree(dir);
}
BENCHMARK(BM_SmDataSave)->Arg(86400)->Arg(561507)->Unit(benchmark::kMillisecond)->Iterations(5);

// The simulator program, started on a port folder of its own and ended with the benchmark.
class Simulator {
public:
    explicit Simulator(const std::string& portDir) {
        int out[2];
        if (::pipe(out) != 0)
            std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::execl(VARNHOLT_SMU_SIM, VARNHOLT_SMU_SIM, "--port-dir", portDir.c_str(), "--link-name", "bench",
                    "--soc", "60", "--exit-with-parent", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        ::close(out[0]);
        // "ready <link> <terminal>"
        const auto space = line.rfind(' ');
        if (line.rfind("ready ", 0) != 0 || space == std::string::npos)
            std::abort();
        terminal_ = line.substr(space + 1);
    }
    ~Simulator() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& terminal() const { return terminal_; }

private:
    pid_t pid_ = -1;
    std::string terminal_;
};

// The instrument link of the steps, noting when each sample's first query goes out.
class TimedLink : public SmLink {
public:
    TimedLink(visa::Instrument& inst, Clock& clock) : inst_(inst), clock_(clock) {}
    void write(const std::string& c) override {
        inst_.write(c);
        if (c == smcmd::restLimitI) // the rest's last set-up write: the step starts right after
            setUpDone = clock_.now();
    }
    std::string query(const std::string& c) override {
        if (c == smcmd::measureI)
            sampleTimes.push_back(clock_.now());
        return inst_.query(c);
    }
    bool writeWhileRunning(const std::string& c) override {
        inst_.write(c);
        return true;
    }
    std::vector<double> sampleTimes;
    double setUpDone = 0;

private:
    visa::Instrument& inst_;
    Clock& clock_;
};

void BM_PacingAgainstSimulator(benchmark::State& state) {
    const char* env = std::getenv("VARNHOLT_PACING_SECONDS");
    const double seconds = env ? std::atof(env) : 60.0;
    const std::string dir = makeTempDir();
    for (auto _ : state) {
        Simulator sim(dir);
        const int number = ComNames::instance().numberFor(sim.terminal());
        std::unique_ptr<visa::Instrument> inst =
            visa::ResourceManager().openResource("ASRL" + std::to_string(number) + "::INSTR");
        inst->setTimeout(500);
        SteadyClock clock;
        TimedLink link(*inst, clock);
        SmDataLog log(dir);
        SmCommands commands(link, log, nullptr);
        TestSteps steps(commands, clock, [] { return true; });

        steps.batteryRest(seconds);
        const std::vector<double>& t = link.sampleTimes;
        const double start = link.setUpDone; // the step's grid origin, within microseconds
        double worst = 0, sum = 0;
        int skipped = 0;
        long previousTick = -1;
        for (double time : t) {
            const long tick = std::lround(std::floor(time - start + 1e-9));
            const double offset = time - start - double(tick);
            worst = std::max(worst, offset);
            sum += offset;
            skipped += int(tick - previousTick - 1);
            previousTick = tick;
        }
        state.counters["samples"] = double(t.size());
        state.counters["mean_offset_ms"] = 1000.0 * sum / double(t.size());
        state.counters["worst_offset_ms"] = 1000.0 * worst;
        state.counters["drift_ms"] = 1000.0 * ((t.back() - start) - std::round(t.back() - start));
        state.counters["skipped_ticks"] = skipped;
    }
    removeTree(dir);
}
BENCHMARK(BM_PacingAgainstSimulator)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
