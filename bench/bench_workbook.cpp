// The workbook layer on a log of the largest size we expect: 100,000 data rows of 33 columns
// (3.3 million cells), written with StreamWriter and read back with readSheet.
#include "workbook.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int dataRows = 100000;
constexpr int columns = 33;

// A log-like mix: an integer sample number, integer readings and one-decimal readings.
void writeLog(const std::string& path) {
    workbook::StreamWriter w(path);
    for (int c = 1; c <= columns; ++c)
        w.writeText(1, c, "value" + std::to_string(c) + "(mV)");
    for (int r = 2; r <= dataRows + 1; ++r) {
        w.writeInteger(r, 1, r - 1);
        for (int c = 2; c <= columns; ++c) {
            if (c % 2 == 0)
                w.writeDouble(r, c, 3600.0 + ((r * 7 + c) % 6000) / 10.0);
            else
                w.writeInteger(r, c, (r * 13 + c) % 65536 - 32768);
        }
    }
    w.finish();
}

class Folder {
public:
    Folder() {
        char name[] = "/tmp/bench-workbook-XXXXXX";
        path_ = mkdtemp(name) ? name : "/tmp";
    }
    ~Folder() {
        std::error_code ignored;
        if (path_ != "/tmp")
            std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

const Folder& folder() {
    static const Folder f;
    return f;
}

const std::string& readFixture() {
    static const std::string path = [] {
        const std::string p = folder().file("read-McuData.xlsx");
        writeLog(p);
        return p;
    }();
    return path;
}

void BM_StreamWrite(benchmark::State& state) {
    const std::string path = folder().file("write-McuData.xlsx");
    for (auto _ : state)
        writeLog(path);
    state.SetItemsProcessed(state.iterations() * std::int64_t(dataRows + 1) * columns);
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_StreamWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadSheetThreeColumns(benchmark::State& state) {
    const std::string& path = readFixture();
    for (auto _ : state) {
        const workbook::SheetData sheet = workbook::readSheet(path, "Sheet", {2, 3, 4});
        benchmark::DoNotOptimize(sheet.cell(dataRows + 1, 3).asNumber());
        if (sheet.lastRow() != dataRows + 1)
            state.SkipWithError("wrong last row");
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(dataRows + 1) * columns);
}
BENCHMARK(BM_ReadSheetThreeColumns)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeping every column (the default) costs the parsing of every value as well.
void BM_ReadSheetAllColumns(benchmark::State& state) {
    const std::string& path = readFixture();
    for (auto _ : state) {
        const workbook::SheetData sheet = workbook::readSheet(path, "Sheet");
        benchmark::DoNotOptimize(sheet.cell(dataRows + 1, columns).asNumber());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(dataRows + 1) * columns);
}
BENCHMARK(BM_ReadSheetAllColumns)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading the cells back one by one, as the conversions do for their columns.
void BM_CellLookup(benchmark::State& state) {
    const workbook::SheetData sheet = workbook::readSheet(readFixture(), "Sheet", {2, 3, 4});
    for (auto _ : state) {
        double sum = 0.0;
        for (int r = 2; r <= sheet.lastRow(); ++r)
            sum += sheet.cell(r, 2).asNumber() + sheet.cell(r, 3).asNumber() +
                   sheet.cell(r, 4).asNumber();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(dataRows) * 3);
}
BENCHMARK(BM_CellLookup)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
