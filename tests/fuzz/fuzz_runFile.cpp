// The replay's run file loader on any workbook: it gives the records or a RunFileError,
// nothing else. Loaded records are the sheet's columns C, D and G of rows 2 to the last row,
// each a whole number that fits its field; a refused file has a cell that is not.
#include "fuzzInput.h"
#include "runFile.h"
#include "workbook.h"

#include <cmath>
#include <optional>

namespace {

// The cell as a whole number in [low, high], if it is one.
std::optional<std::int64_t> whole(const workbook::CellValue& cell, std::int64_t low,
                                  std::int64_t high) {
    std::int64_t v = 0;
    if (cell.kind() == workbook::CellValue::Kind::Integer) {
        v = cell.asInteger();
    } else if (cell.kind() == workbook::CellValue::Kind::Double) {
        const double d = cell.asNumber();
        if (!std::isfinite(d) || std::floor(d) != d || d < -1e18 || d > 1e18)
            return std::nullopt;
        v = std::int64_t(d);
    } else {
        return std::nullopt;
    }
    if (v < low || v > high)
        return std::nullopt;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path =
        fuzz::writeScratchFile("run-McuData.xlsx", fuzz::workbookFile(data, size));
    std::optional<std::vector<mcu::ReplayRecord>> records;
    std::string error;
    try {
        records = mcu::readRunFile(path);
    } catch (const mcu::RunFileError& e) {
        error = e.what();
        fuzz::check(!error.empty(), "a run file error without a cause");
    }

    std::optional<workbook::SheetData> sheet;
    try {
        sheet = workbook::readSheet(path, "Sheet", {3, 4, 7});
    } catch (const workbook::WorkbookError&) {
        fuzz::check(!records, "a run file loaded from a workbook that cannot be read");
        return 0;
    }
    bool allValid = true;
    std::vector<mcu::ReplayRecord> expected;
    for (int row = 2; row <= sheet->lastRow() && allValid; ++row) {
        const auto v = whole(sheet->cell(row, 3), -32768, 32767);
        const auto i = whole(sheet->cell(row, 4), -32768, 32767);
        const auto t = whole(sheet->cell(row, 7), -128, 127);
        if (!v || !i || !t) {
            allValid = false;
            break;
        }
        expected.push_back({std::int16_t(*v), std::int16_t(*i), std::int8_t(*t)});
    }
    fuzz::check(allValid == records.has_value(),
                allValid ? "a valid run file was refused: " + error : "an invalid run file loaded");
    if (!records)
        return 0;
    fuzz::check(records->size() == expected.size(), "a record count other than the rows");
    for (std::size_t k = 0; k < expected.size(); ++k)
        fuzz::check((*records)[k].vcell_mV == expected[k].vcell_mV &&
                        (*records)[k].icell_mA == expected[k].icell_mA &&
                        (*records)[k].tcell_C == expected[k].tcell_C,
                    "record " + std::to_string(k + 1) + " is not its row");
    return 0;
}
