// Both conversions of a generated 100,000-row SmData log, reading included: pulses of 10 s at
// -3100 mA, each followed by a rest of 60 s in which the voltage relaxes.
#include "conversion.h"
#include "logReadings.h"
#include "paramExtraction.h"
#include "paramOutputs.h"
#include "runFileConversion.h"
#include "workbook.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <string>

namespace {

constexpr int logRows = 100000;

struct Fixture {
    QTemporaryDir dir;
    std::string logPath;

    Fixture() {
        logPath = dir.filePath("bench-SmData.xlsx").toStdString();
        workbook::StreamWriter w(logPath);
        w.writeText(1, 1, "Time stamp");
        w.writeText(1, 2, "VCELL(mV)");
        w.writeText(1, 3, "ICELL(mA)");
        double ocv = 4180.0;
        for (int k = 0; k < logRows; ++k) {
            const int phase = k % 70; // 0..9 pulse, 10..69 rest
            double v, i;
            if (k < 5) {
                v = ocv;
                i = -1.0;
            } else if (phase < 10) {
                i = -3100.0;
                v = ocv - 180.0 - phase * 0.8;
            } else {
                i = -1.0;
                v = ocv - 60.0 * std::exp(-(phase - 10) / 12.0);
            }
            if (phase == 69)
                ocv -= 1.4;
            const int row = k + 2;
            w.writeInteger(row, 1, k);
            w.writeDouble(row, 2, std::round(v * 10) / 10);
            w.writeDouble(row, 3, i);
        }
        w.finish();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ParamFileConversion(benchmark::State& state) {
    Fixture& f = fixture();
    QTemporaryDir out;
    std::size_t texts = 0;
    for (auto _ : state) {
        const bool ok = conversion::paramFileConversion(
            f.logPath, [&](const std::string&) { ++texts; }, out.path().toStdString());
        if (!ok)
            state.SkipWithError("conversion failed");
    }
    benchmark::DoNotOptimize(texts);
    state.SetItemsProcessed(state.iterations() * logRows);
}
BENCHMARK(BM_ParamFileConversion)->Unit(benchmark::kMillisecond);

void BM_RunFileConversion(benchmark::State& state) {
    Fixture& f = fixture();
    QTemporaryDir out;
    std::size_t texts = 0;
    for (auto _ : state) {
        const bool ok = conversion::runFileConversion(
            f.logPath, [&](const std::string&) { ++texts; }, out.path().toStdString());
        if (!ok)
            state.SkipWithError("conversion failed");
    }
    benchmark::DoNotOptimize(texts);
    state.SetItemsProcessed(state.iterations() * logRows);
}
BENCHMARK(BM_RunFileConversion)->Unit(benchmark::kMillisecond);

// The parts, to see where the time of a conversion goes.

void BM_ReadLog(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const conversion::LoadedLog log = conversion::loadLog(f.logPath);
        benchmark::DoNotOptimize(log.readings.vcell_mV.data());
    }
}
BENCHMARK(BM_ReadLog)->Unit(benchmark::kMillisecond);

void BM_ParamAnalysisAndTables(benchmark::State& state) {
    const conversion::LoadedLog log = conversion::loadLog(fixture().logPath);
    for (auto _ : state) {
        const auto extraction = conversion::extractCircuitParams(log.readings);
        const auto sheet = conversion::paramSheet(extraction.outPutData, extraction.Qmax);
        const std::string text = conversion::tableText(conversion::buildTables(sheet));
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ParamAnalysisAndTables)->Unit(benchmark::kMillisecond);

void BM_RunFileTextAndCells(benchmark::State& state) {
    const conversion::LoadedLog log = conversion::loadLog(fixture().logPath);
    for (auto _ : state) {
        const auto runFile = conversion::buildRunFile(log.readings);
        const std::string text = conversion::runFileText(runFile.pairs);
        const auto sheet = conversion::runFileSheet(runFile.pairs);
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(sheet.lastRow());
    }
}
BENCHMARK(BM_RunFileTextAndCells)->Unit(benchmark::kMillisecond);

void BM_SaveRunFileWorkbook(benchmark::State& state) {
    const conversion::LoadedLog log = conversion::loadLog(fixture().logPath);
    const auto sheet = conversion::runFileSheet(conversion::buildRunFile(log.readings).pairs);
    QTemporaryDir out;
    const std::string path = out.filePath("x-BatRunFile.xlsx").toStdString();
    for (auto _ : state)
        sheet.save(path);
}
BENCHMARK(BM_SaveRunFileWorkbook)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
