// The workbook reader on any file: it gives a sheet or a WorkbookError, nothing else, and
// the parallel parse (in tiny segments, so that even small sheets are cut many times) gives
// exactly what the single-threaded parse gives: the same cells, or an error too.
#include "fuzzInput.h"
#include "sheetReading.h"
#include "workbook.h"

#include <optional>

namespace {

using workbook::detail::SheetParsing;

struct Outcome {
    std::optional<workbook::SheetData> sheet;
    std::string error;
};

Outcome read(const std::string& path, SheetParsing how) {
    Outcome out;
    try {
        out.sheet = workbook::detail::readSheet(path, "Sheet", {}, how);
    } catch (const workbook::WorkbookError& e) {
        out.error = e.what();
    }
    return out;
}

std::string where(int row, int column) {
    return workbook::columnName(column) + std::to_string(row);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeScratchFile("sheet.xlsx", fuzz::workbookFile(data, size));
    const Outcome one = read(path, SheetParsing::Sequential);
    const Outcome many = read(path, SheetParsing::Parallel);
    // Both fail, or both give the same sheet. The causes may differ for a damaged entry: the
    // single-threaded parse can meet a garbled cell before the entry's checksum at its end,
    // which the parallel parse, inflating the whole entry first, meets first.
    fuzz::check(one.sheet.has_value() == many.sheet.has_value(),
                "one parse failed and the other did not: \"" + one.error + many.error + "\"");
    if (!one.sheet) {
        fuzz::check(!one.error.empty() && !many.error.empty(), "a failed read without a cause");
        return 0;
    }
    const workbook::SheetData& a = *one.sheet;
    const workbook::SheetData& b = *many.sheet;
    fuzz::check(a.lastRow() == b.lastRow(), "the two parses see other last rows");
    fuzz::check(a.lastRow() >= 0, "a negative last row");
    for (int r = 0; r <= a.lastRow() + 1; ++r)
        for (int c = 1; c <= 65; ++c)
            fuzz::check(a.cell(r, c) == b.cell(r, c), "the two parses differ at " + where(r, c));
    // Nothing outside the sheet's rows or the kept columns.
    for (int c = 1; c <= 65; ++c)
        fuzz::check(a.cell(a.lastRow() + 1, c).isEmpty() && a.cell(0, c).isEmpty(),
                    "a cell outside the sheet's rows");
    for (int r = 0; r <= a.lastRow(); ++r)
        fuzz::check(a.cell(r, 65).isEmpty(), "a cell in a column that was not kept");
    return 0;
}
