// The workbook layer. Writing: our StreamWriter against libxlsxwriter (constant_memory mode,
// the writer the program used before) and against plain zlib deflate of the same sheet XML at
// our level (1), which is the floor any xlsx writer of that level pays. Two shapes: a McuData
// like log of 100,000 rows x 33 columns and a 561,507-row SmData log of 3 columns.
// Also the cost of document properties set after the last row, which makes the writer move
// the file behind its first two parts. Reading: readSheet on the McuData shape, against the
// inflating of its sheet alone, and the row scanner against expat on one thread.
#include "sharedStrings.h"
#include "sheetBuilder.h"
#include "sheetParser.h"
#include "sheetScanner.h"
#include "workbook.h"
#include "xmlParser.h"

#include <benchmark/benchmark.h>
#include <zip.h>
#include <zlib.h>
#ifdef VARNHOLT_BENCH_XLSXWRITER
#include <xlsxwriter.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int mcuRows = 100000;
constexpr int mcuColumns = 33;
constexpr int smRows = 561507;

// The cells of a shape, given to a writer's three cell functions in row order.
struct CellSink {
    std::function<void(int, int, const std::string&)> text;
    std::function<void(int, int, std::int64_t)> integer;
    std::function<void(int, int, double)> real;
};

// A log-like mix: an integer sample number, integer readings and one-decimal readings.
void mcuShape(const CellSink& s) {
    for (int c = 1; c <= mcuColumns; ++c)
        s.text(1, c, "value" + std::to_string(c) + "(mV)");
    for (int r = 2; r <= mcuRows + 1; ++r) {
        s.integer(r, 1, r - 1);
        for (int c = 2; c <= mcuColumns; ++c) {
            if (c % 2 == 0)
                s.real(r, c, 3600.0 + ((r * 7 + c) % 6000) / 10.0);
            else
                s.integer(r, c, (r * 13 + c) % 65536 - 32768);
        }
    }
}

// The SmData log: time stamp, voltage and current in tenths.
void smShape(const CellSink& s) {
    s.text(1, 1, "Time stamp");
    s.text(1, 2, "VCELL(mV)");
    s.text(1, 3, "ICELL(mA)");
    for (int k = 0; k < smRows; ++k) {
        s.integer(k + 2, 1, k);
        s.real(k + 2, 2, 3700.0 + (k % 5000) * 0.1);
        s.real(k + 2, 3, -310.0 + (k % 7) * 0.1);
    }
}

using Shape = void (*)(const CellSink&);
const Shape shapes[] = {mcuShape, smShape};
const int shapeRows[] = {mcuRows + 1, smRows + 1};
const int shapeColumns[] = {mcuColumns, 3};

void writeOurs(const std::string& path, int shape,
               const workbook::DocumentProperties& properties = {}) {
    workbook::StreamWriter w(path, shapeRows[shape], shapeColumns[shape]);
    shapes[shape]({[&](int r, int c, const std::string& t) { w.writeText(r, c, t); },
                   [&](int r, int c, std::int64_t v) { w.writeInteger(r, c, v); },
                   [&](int r, int c, double v) { w.writeDouble(r, c, v); }});
    if (!properties.empty())
        w.setDocumentProperties(properties);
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
    std::string file(const std::string& name) const { return path_ + "/" + name; }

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
        writeOurs(p, 0);
        return p;
    }();
    return path;
}

// The sheet XML our writer produces for a shape, taken out of its file.
const std::string& sheetXml(int shape) {
    static std::string xml[2];
    if (xml[shape].empty()) {
        const std::string path = folder().file("xml-" + std::to_string(shape) + ".xlsx");
        writeOurs(path, shape);
        int error = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
        zip_stat_t st;
        zip_stat(z, "xl/worksheets/sheet1.xml", 0, &st);
        xml[shape].resize(st.size);
        zip_file_t* f = zip_fopen(z, "xl/worksheets/sheet1.xml", 0);
        zip_fread(f, xml[shape].data(), st.size);
        zip_fclose(f);
        zip_close(z);
    }
    return xml[shape];
}

void BM_WriteOurs(benchmark::State& state) {
    const int shape = int(state.range(0));
    const std::string path = folder().file("ours.xlsx");
    for (auto _ : state)
        writeOurs(path, shape);
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
    state.counters["sheet_xml_MB"] = double(sheetXml(shape).size()) / 1e6;
}
BENCHMARK(BM_WriteOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteOursWithLateProperties(benchmark::State& state) {
    const int shape = int(state.range(0));
    const std::string path = folder().file("ours-properties.xlsx");
    const workbook::DocumentProperties properties = {
        {"timeBase", "start=2026-12-24T21:45:00.123+01:00; tick_ms=1000"}};
    for (auto _ : state)
        writeOurs(path, shape, properties);
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_WriteOursWithLateProperties)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Level 1 raw deflate of the same sheet XML in memory, with its CRC, as a zip entry needs.
void BM_DeflateSheetXml(benchmark::State& state) {
    const std::string& xml = sheetXml(int(state.range(0)));
    std::vector<unsigned char> out(256 * 1024);
    std::size_t compressed = 0;
    for (auto _ : state) {
        z_stream z{};
        deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
        z.avail_in = uInt(xml.size());
        compressed = 0;
        int rc;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            rc = deflate(&z, Z_FINISH);
            compressed += out.size() - z.avail_out;
        } while (rc != Z_STREAM_END);
        deflateEnd(&z);
        benchmark::DoNotOptimize(crc32_z(0, reinterpret_cast<const Bytef*>(xml.data()), xml.size()));
    }
    state.counters["deflated_MB"] = double(compressed) / 1e6;
}
BENCHMARK(BM_DeflateSheetXml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VARNHOLT_BENCH_XLSXWRITER
void BM_WriteLibxlsxwriter(benchmark::State& state) {
    const int shape = int(state.range(0));
    const std::string path = folder().file("libxlsxwriter.xlsx");
    for (auto _ : state) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet");
        shapes[shape]({[&](int r, int c, const std::string& t) {
                           worksheet_write_string(sheet, lxw_row_t(r - 1), lxw_col_t(c - 1), t.c_str(), nullptr);
                       },
                       [&](int r, int c, std::int64_t v) {
                           worksheet_write_number(sheet, lxw_row_t(r - 1), lxw_col_t(c - 1), double(v), nullptr);
                       },
                       [&](int r, int c, double v) {
                           worksheet_write_number(sheet, lxw_row_t(r - 1), lxw_col_t(c - 1), v, nullptr);
                       }});
        if (workbook_close(book) != LXW_NO_ERROR)
            state.SkipWithError("libxlsxwriter failed");
    }
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_WriteLibxlsxwriter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void BM_ReadSheetThreeColumns(benchmark::State& state) {
    const std::string& path = readFixture();
    for (auto _ : state) {
        const workbook::SheetData sheet = workbook::readSheet(path, "Sheet", {2, 3, 4});
        benchmark::DoNotOptimize(sheet.cell(mcuRows + 1, 3).asNumber());
        if (sheet.lastRow() != mcuRows + 1)
            state.SkipWithError("wrong last row");
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(mcuRows + 1) * mcuColumns);
}
BENCHMARK(BM_ReadSheetThreeColumns)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeping every column (the default) costs the parsing of every value as well.
void BM_ReadSheetAllColumns(benchmark::State& state) {
    const std::string& path = readFixture();
    for (auto _ : state) {
        const workbook::SheetData sheet = workbook::readSheet(path, "Sheet");
        benchmark::DoNotOptimize(sheet.cell(mcuRows + 1, mcuColumns).asNumber());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(mcuRows + 1) * mcuColumns);
}
BENCHMARK(BM_ReadSheetAllColumns)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of any reader of this file: libzip inflating the sheet entry (with its CRC), into
// a buffer of the size the reader reads in, on one thread.
void BM_InflateSheetEntry(benchmark::State& state) {
    const std::string& path = readFixture();
    std::vector<char> buffer(1024 * 1024);
    std::uint64_t total = 0;
    for (auto _ : state) {
        int error = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
        zip_file_t* f = zip_fopen(z, "xl/worksheets/sheet1.xml", 0);
        total = 0;
        for (zip_int64_t got; (got = zip_fread(f, buffer.data(), buffer.size())) > 0;)
            total += std::uint64_t(got);
        zip_fclose(f);
        zip_close(z);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * total));
}
BENCHMARK(BM_InflateSheetEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows of the sheet XML on one thread: the row scanner against expat, both into the same
// handler, every column kept.
void BM_ParseRowsOneThread(benchmark::State& state) {
    const bool scanner = state.range(0) == 1;
    const std::string& xml = sheetXml(0);
    const std::size_t begin = xml.find("<sheetData>") + 11;
    const std::size_t end = xml.rfind("</sheetData>");
    const workbook::detail::SharedStrings shared;
    for (auto _ : state) {
        std::vector<int> columns;
        for (int c = 1; c <= mcuColumns; ++c)
            columns.push_back(c);
        workbook::SheetBuilder builder(columns, "");
        workbook::detail::SheetParser parser(shared, &builder, {true, nullptr});
        if (scanner) {
            if (!workbook::detail::scanRowSegment(xml.data() + begin, end - begin, parser))
                state.SkipWithError("the scanner left the rows to expat");
        } else {
            workbook::detail::XmlParser expat(parser, "sheet", "UTF-8");
            expat.feed("<worksheet><sheetData>", 22, false);
            expat.feed(xml.data() + begin, end - begin, false);
            expat.feed("</sheetData></worksheet>", 24, true);
        }
        benchmark::DoNotOptimize(builder.finish().lastRow());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * (end - begin)));
}
BENCHMARK(BM_ParseRowsOneThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    state.SetItemsProcessed(state.iterations() * std::int64_t(mcuRows) * 3);
}
BENCHMARK(BM_CellLookup)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
