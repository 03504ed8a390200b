// The gauge accuracy report on logs of the largest size we expect: a 561,507-row SmData log
// (six and a half days at 1 Hz: a charge, then a pulse discharge to empty and a pulse charge
// with long rests) and a 626,000-frame McuData log over the same span (a McuData workbook and
// its part), both written by the program's own log writers. Reading, the analysis (with the
// MCU frame period estimated from the currents), the CSV and the plot, each on its own and
// all together as varnholt-report does them. Then the six-day records of reportBenchLogs.h
// (an hour of MCU frames at the full line rate), as journals and as workbooks, read and
// analysed as varnholt-report does, also with the MCU logged on a second PC whose clock the
// report sets by the current (bench/report_process.sh times the program itself on them).
#include "atOnce.h"
#include "gaugeReport.h"
#include "logInput.h"
#include "mcuDataLog.h"
#include "reportBenchLogs.h"
#include "reportPlot.h"
#include "smDataLog.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

using namespace sourcemeter;

namespace {

constexpr std::size_t smRows = 561507;
constexpr std::size_t mcuFrames = 626000;
constexpr double capacity_mAh = 3100;

// VARNHOLT_REPORT_BENCH_DIR: write the logs into that folder and keep them there (to time
// the varnholt-report program on them); else a temporary folder, removed at the end.
struct Folder {
    std::string dir;
    bool keep = false;
    Folder() {
        if (const char* d = std::getenv("VARNHOLT_REPORT_BENCH_DIR"); d && *d) {
            dir = d;
            keep = true;
        } else {
            char name[] = "/tmp/bench-report-XXXXXX";
            dir = ::mkdtemp(name) ? name : "/tmp";
        }
    }
    ~Folder() {
        std::error_code ignored;
        if (!keep && dir != "/tmp")
            std::filesystem::remove_all(dir, ignored);
    }
};

const std::string& folder() {
    static const Folder f;
    return f.dir;
}

struct Files {
    std::string dir = folder(), sm, mcu;
    Files() { write(); }

    // The cell: linear OCV from 3.0 to 4.2 V, 60 mOhm. Charge at 1860 mA to 4.2 V and taper,
    // rest an hour, discharge in 310 mA pulses of 1200 s with 7200 s rests until 3.0 V, then
    // charge in pulses the same way until the record ends.
    void write() {
        std::vector<SmDataLog::Row> rows;
        std::vector<double> current(smRows);
        double soc = 0.2, i = 1860, phaseStart = 0;
        int phase = 0; // 0 CC, 1 CV, 2 rest, 3 pulse discharge, 4 pulse charge
        for (std::size_t k = 0; k < smRows; ++k) {
            const double t = double(k);
            const double v = 3000 + 1200 * soc + i * 0.06;
            if (phase == 0 && v >= 4200)
                phase = 1, phaseStart = t;
            if (phase == 1) {
                i = 1860 * std::exp(-(t - phaseStart) / 1500);
                if (i < 62)
                    phase = 2, phaseStart = t, i = -1;
            }
            if (phase == 2 && t - phaseStart >= 3600)
                phase = 3, phaseStart = t;
            if (phase == 3 || phase == 4) {
                const double inCycle = std::fmod(t - phaseStart, 8400);
                const double on = phase == 3 ? -310 : 310;
                i = inCycle < 1200 ? on : -1;
                if (phase == 3 && i < 0 && v <= 3000)
                    phase = 4, phaseStart = t, i = 310;
            }
            rows.push_back({std::int64_t(k), std::round(v * 10) / 10, std::round(i * 10) / 10});
            current[k] = i;
            soc += i / 3600.0 / capacity_mAh;
        }
        // Both logs through their own saves, each row stamped on both clocks as the program
        // stamps it: their workbooks carry the time record.
        double now_s = 0;
        const auto rowTime = [&now_s] {
            const std::int64_t ms = std::llround(now_s * 1000);
            return common::RowTime{1'800'000'000'000 + ms, 1000 + ms};
        };
        SmDataLog smLog(dir);
        smLog.setRowClock(rowTime);
        smLog.excelInit();
        for (const SmDataLog::Row& r : rows) {
            now_s = double(r.timeStamp);
            smLog.addRow(r.vcell_mV, r.icell_mA, 1);
        }
        const SmDataLog::SaveResult saved = smLog.excelSave();
        sm = dir + "/bench-SmData.xlsx";
        if (saved.placed.empty())
            std::abort();
        std::filesystem::rename(saved.placed.front().path, sm);

        // The MCU over the same span: its frames 0.897 s apart, the last with the last sample.
        const double period = double(smRows - 1) / double(mcuFrames - 1);
        mcu::McuDataLog log("bench");
        double q = 0.2 * capacity_mAh;
        for (std::size_t n = 0; n < mcuFrames; ++n) {
            const std::size_t k = std::min(smRows - 1, std::size_t(double(n) * period));
            q += current[k] * period / 3600.0;
            mcu::FrameWords w{};
            w[0] = std::int16_t(n & 0x7FFF);
            w[1] = std::int16_t(rows[k].vcell_mV);
            w[2] = std::int16_t(std::lround(current[k]));
            const double socPct = q / capacity_mAh * 100;
            w[6] = std::int16_t(std::lround((1.0 + 0.98 * socPct) * 10));
            w[7] = std::int16_t(std::lround(socPct * 10));
            w[8] = std::int16_t(std::lround(std::round(socPct) * 10));
            w[10] = std::int16_t(capacity_mAh / 0.98);
            w[11] = std::int16_t(capacity_mAh);
            now_s = double(n) * period;
            log.append(w, rowTime());
        }
        const auto written = log.save(dir);
        mcu = written.front();
    }
};

const Files& files() {
    static const Files f;
    return f;
}

long peakRss_MB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

void BM_ReadSmData(benchmark::State& state) {
    const Files& f = files();
    for (auto _ : state)
        benchmark::DoNotOptimize(loginput::readSmLog(f.sm).samples.size());
    state.counters["rows"] = double(smRows);
    state.counters["peak_MB"] = double(peakRss_MB());
}

void BM_ReadMcuData(benchmark::State& state) {
    const Files& f = files();
    for (auto _ : state)
        benchmark::DoNotOptimize(loginput::readMcuLog(f.mcu).samples.size());
    state.counters["frames"] = double(mcuFrames);
    state.counters["peak_MB"] = double(peakRss_MB());
}

void BM_Analyze(benchmark::State& state) {
    const Files& f = files();
    const report::SmLog sm = loginput::readSmLog(f.sm);
    const report::McuLog mcu = loginput::readMcuLog(f.mcu);
    report::Result r;
    for (auto _ : state) {
        r = report::analyze(sm, mcu);
        benchmark::DoNotOptimize(r.cycles.size());
    }
    state.counters["period_s"] = r.alignment.mcuPeriod_s;
    if (!r.reported().empty())
        state.counters["nom_err_at_empty_pp"] = r.reported().front()->figures[0].errorAtEmpty_pp;
    state.counters["peak_MB"] = double(peakRss_MB());
}

void BM_WholeReport(benchmark::State& state) {
    const Files& f = files();
    for (auto _ : state) {
        // As the report program reads them: both logs at once.
        report::SmLog sm;
        report::McuLog mcu;
        common::runAtOnce({[&] { sm = loginput::readSmLog(f.sm); }, [&] { mcu = loginput::readMcuLog(f.mcu); }});
        const report::Result r = report::analyze(sm, mcu);
        std::ostringstream csv;
        report::writeErrorCsv(r, csv);
        const QImage plot = report::plotReport(r);
        benchmark::DoNotOptimize(report::summaryText(r, sm, mcu).size() + csv.str().size() +
                                 std::size_t(plot.width()));
    }
    state.counters["peak_MB"] = double(peakRss_MB());
}

// The six-day records, written once each (into VARNHOLT_REPORT_BENCH_DIR when it is set).
const bench::ReportLogFiles& recordFiles(bench::ReportRecord record) {
    static const std::string& dir = folder();
    static const bench::ReportLogFiles cycling = bench::writeReportLogs(dir, "cycling", bench::ReportRecord::Cycling);
    static const bench::ReportLogFiles lastHour =
        bench::writeReportLogs(dir, "lasthour", bench::ReportRecord::DischargeInLastHour);
    static const bench::ReportLogFiles twoPcs =
        bench::writeReportLogs(dir, "twopcs", bench::ReportRecord::DischargeInLastHourTwoPcs);
    switch (record) {
    case bench::ReportRecord::Cycling: return cycling;
    case bench::ReportRecord::DischargeInLastHour: return lastHour;
    case bench::ReportRecord::DischargeInLastHourTwoPcs: break;
    }
    return twoPcs;
}

// Reading both logs, the analysis and the summary, as varnholt-report without --csv and
// --png; a refusal ends the work there, as in the program.
void BM_SixDayRecord(benchmark::State& state, bench::ReportRecord record, bool journals) {
    const bench::ReportLogFiles& f = recordFiles(record);
    bool refused = false;
    double clockOffset_s = 0;
    for (auto _ : state) {
        const report::SmLog sm = loginput::readSmLog(journals ? f.smJournal : f.smWorkbook);
        const report::McuLog mcu = loginput::readMcuLog(journals ? f.mcuJournal : f.mcuWorkbook);
        try {
            const report::Result r = report::analyze(sm, mcu);
            benchmark::DoNotOptimize(report::summaryText(r, sm, mcu).size());
            clockOffset_s = r.alignment.clockOffset_s;
            refused = false;
        } catch (const report::RefusedError&) {
            refused = true;
        }
    }
    state.counters["samples"] = double(f.smSamples);
    state.counters["frames"] = double(f.mcuFrames);
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["clock_offset_s"] = clockOffset_s;
    state.counters["peak_MB"] = double(peakRss_MB());
}

} // namespace

BENCHMARK_CAPTURE(BM_SixDayRecord, cycling_journals, bench::ReportRecord::Cycling, true)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_SixDayRecord, cycling_workbooks, bench::ReportRecord::Cycling, false)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_SixDayRecord, lasthour_journals, bench::ReportRecord::DischargeInLastHour, true)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_SixDayRecord, lasthour_workbooks, bench::ReportRecord::DischargeInLastHour, false)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_SixDayRecord, twopcs_journals, bench::ReportRecord::DischargeInLastHourTwoPcs, true)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_SixDayRecord, twopcs_workbooks, bench::ReportRecord::DischargeInLastHourTwoPcs, false)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadSmData)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadMcuData)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Analyze)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WholeReport)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    // The plot needs fonts, so a GUI application, offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
