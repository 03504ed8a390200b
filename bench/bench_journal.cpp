// The journal's cost: a row's append (formatting and the buffer), the whole process's CPU and
// the writes and syncs per second at the MCU's full line rate (174.5 frames/s) and at the
// source meter's 1 Hz, paced on the real clock for VARNHOLT_JOURNAL_SECONDS (default 10) each;
// and the recovery of long journals (360,000 and 500,001 frames, 561,507 samples) and of 1 GiB
// ones.
#include "journalRecovery.h"
#include "journalSyncer.h"
#include "journalWriter.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

std::string tempFolder() {
    char name[] = "/tmp/bench_journal-XXXXXX";
    return ::mkdtemp(name);
}

void removeFolder(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

std::array<std::int16_t, 32> frame(int n) {
    std::array<std::int16_t, 32> w{};
    for (int i = 0; i < 32; ++i)
        w[std::size_t(i)] = std::int16_t((n * 7 + i * 331) % 4000 - 200);
    return w;
}

void BM_AppendMcuRow(benchmark::State& state) {
    const std::string folder = tempFolder();
    journal::JournalWriter w;
    w.start(folder, journal::Kind::McuData, "bench-McuData");
    int n = 0;
    for (auto _ : state)
        w.mcuRow(common::rowTimeNow(), frame(n++));
    state.SetItemsProcessed(state.iterations());
    w.stop();
    removeFolder(folder);
}
BENCHMARK(BM_AppendMcuRow);

void BM_AppendSmRow(benchmark::State& state) {
    const std::string folder = tempFolder();
    journal::JournalWriter w;
    w.start(folder, journal::Kind::SmData, "bench-SmData");
    int n = 0;
    for (auto _ : state) {
        w.smRow(common::rowTimeNow(), 2, 3, n, 3712.4 + n % 100 * 0.1, -930.5);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    w.stop();
    removeFolder(folder);
}
BENCHMARK(BM_AppendSmRow);

// Rows paced on the real clock at `rate` per second; counters per second of that run.
void paced(benchmark::State& state, journal::Kind kind, double rate) {
    const char* env = std::getenv("VARNHOLT_JOURNAL_SECONDS");
    const double seconds = env ? std::atof(env) : 10.0;
    for (auto _ : state) {
        const std::string folder = tempFolder();
        journal::JournalWriter w;
        w.start(folder, kind, kind == journal::Kind::McuData ? "paced-McuData" : "paced-SmData");
        if (kind == journal::Kind::SmData)
            w.stepStart(common::rowTimeNow(), 1, 1, "constant voltage 4200 mV, current limit 1860 mA, until the current is below 155 mA");
        const double cpu0 = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const long rows = long(seconds * rate);
        for (long n = 0; n < rows; ++n) {
            std::this_thread::sleep_until(start + std::chrono::duration<double>(double(n) / rate));
            if (kind == journal::Kind::McuData)
                w.mcuRow(common::rowTimeNow(), frame(int(n)));
            else
                w.smRow(common::rowTimeNow(), 1, 1, n, 4100.0 + double(n % 50), 1859.9);
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpu0) / wall;
        state.counters["writes_per_s"] = double(w.writes()) / wall;
        state.counters["syncs_per_s"] = double(w.syncs()) / wall;
        state.counters["rows_per_s"] = double(rows) / wall;
        state.counters["bytes_per_row"] = 0; // set below from the file
        w.flush();
        std::ifstream f(w.path(), std::ios::ate | std::ios::binary);
        state.counters["bytes_per_row"] = double(f.tellg()) / double(rows);
        w.stop();
        removeFolder(folder);
    }
}

void BM_PacedMcuFullLineRate(benchmark::State& state) {
    paced(state, journal::Kind::McuData, 174.5);
}
BENCHMARK(BM_PacedMcuFullLineRate)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PacedSm1Hz(benchmark::State& state) {
    paced(state, journal::Kind::SmData, 1.0);
}
BENCHMARK(BM_PacedSm1Hz)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void recovery(benchmark::State& state, bool sm, long rows) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = tempFolder();
        {
            std::ofstream out(folder + (sm ? "/r-SmData.journal" : "/r-McuData.journal"));
            const auto sealed = [](std::string body) {
                return body + " *" + journal::lineChecksum(body) + "\n";
            };
            // Version 2 lines, as the journals of the current release hold.
            out << (sm ? sealed("varnholt-journal 2 SmData r-SmData -") +
                             sealed("P 1798148700000 0 1 1 rest 600 s, output off")
                       : sealed("varnholt-journal 2 McuData r-McuData -"));
            std::string line;
            for (long n = 0; n < rows; ++n) {
                if (sm) {
                    line = "S " + std::to_string(1798148700000 + n * 1000) + " " + std::to_string(n * 1000) +
                           " 1 1 " + std::to_string(n) + " " + journal::numberText(3712.4 + double(n % 900) * 0.1) +
                           " -930.5";
                } else {
                    line = "F " + std::to_string(1798148700000 + n * 6) + " " + std::to_string(n * 6);
                    for (std::int16_t v : frame(int(n)))
                        line += " " + std::to_string(v);
                }
                line = sealed(line);
                out << line;
            }
        }
        state.ResumeTiming();
        const auto reports = recovery::recoverJournals(folder);
        if (reports.size() != 1 || reports[0].rows != rows)
            state.SkipWithError("recovery did not give every row");
        state.PauseTiming();
        removeFolder(folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_RecoverMcu360000(benchmark::State& state) {
    recovery(state, false, 360000);
}
BENCHMARK(BM_RecoverMcu360000)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// Two McuData parts (443,274 and 56,727 rows), each recorded by its own W line.
void BM_RecoverMcu500001(benchmark::State& state) {
    recovery(state, false, 500001);
}
BENCHMARK(BM_RecoverMcu500001)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RecoverSm561507(benchmark::State& state) {
    recovery(state, true, 561507);
}
BENCHMARK(BM_RecoverSm561507)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// A 1 GiB journal in three forms: rows (4.9 M frames, 11 workbook parts), a header and a row
// before a 1 GiB hole and another row (sparse: a crash, a truncate, another user's file), and a
// row followed by a 1 GiB line that never ends. Time and the process's peak RSS: run each alone
// (--benchmark_filter) for a peak of its own.
enum class Gib { Rows, Hole, Endless };

void gibRecovery(benchmark::State& state, Gib form) {
    const std::uint64_t gib = std::uint64_t(1) << 30;
    std::int64_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = tempFolder();
        const std::string path = folder + "/g-McuData.journal";
        {
            std::ofstream out(path, std::ios::binary);
            out << "varnholt-journal 2 McuData g-McuData - *" +
                       journal::lineChecksum("varnholt-journal 2 McuData g-McuData -") + "\n";
            std::string line, block;
            std::uint64_t size = 0;
            for (long n = 0; form == Gib::Rows ? size < gib : n < 2; ++n) {
                line = "F " + std::to_string(1798148700000 + n * 6) + " " + std::to_string(n * 6);
                for (std::int16_t v : frame(int(n)))
                    line += " " + std::to_string(v);
                line += " *" + journal::lineChecksum(line) + "\n";
                size += line.size();
                out << line;
                rows = n + 1;
                if (form == Gib::Hole && n == 0) {
                    out.seekp(std::streamoff(gib), std::ios::cur);
                    out << "\n"; // the next row on a line of its own
                }
                if (form == Gib::Endless && n == 1) {
                    block.assign(std::size_t(1) << 20, 'x');
                    for (std::uint64_t done = 0; done < gib; done += block.size())
                        out << block;
                }
            }
        }
        state.ResumeTiming();
        const auto reports = recovery::recoverJournals(folder);
        const bool whole = reports.size() == 1 && reports[0].rows == rows;
        state.PauseTiming();
        removeFolder(folder);
        state.ResumeTiming();
        if (!whole) {
            state.SkipWithError("recovery did not give every row");
            break;
        }
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_RecoverGibOfRows(benchmark::State& state) { gibRecovery(state, Gib::Rows); }
BENCHMARK(BM_RecoverGibOfRows)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
void BM_RecoverGibHole(benchmark::State& state) { gibRecovery(state, Gib::Hole); }
BENCHMARK(BM_RecoverGibHole)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
void BM_RecoverGibEndlessLine(benchmark::State& state) { gibRecovery(state, Gib::Endless); }
BENCHMARK(BM_RecoverGibEndlessLine)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
