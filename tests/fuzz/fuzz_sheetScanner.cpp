// The row scanner against expat on any segment of rows: when the scanner takes a segment,
// expat takes it too and the two give the same cells; when the scanner's events make the
// handler fail, expat fails too. A segment the scanner leaves to expat proves nothing here
// (the reader then parses it with expat).
#include "fuzzInput.h"
#include "sharedStrings.h"
#include "sheetBuilder.h"
#include "sheetParser.h"
#include "sheetScanner.h"
#include "workbook.h"
#include "xlsxLimits.h"
#include "xmlParser.h"

#include <optional>

namespace {

using workbook::SheetBuilder;
using workbook::SheetData;
using namespace workbook::detail;

const SharedStrings& sharedStrings() {
    static const SharedStrings s = [] {
        SharedStrings t;
        for (const char* text : {"Time stamp", "VCELL(mV)", "", "ICELL(mA)"}) {
            t.text += text;
            t.offsets.push_back(std::uint32_t(t.text.size()));
        }
        return t;
    }();
    return s;
}

SheetBuilder newBuilder() {
    std::vector<int> columns;
    for (int c = 1; c <= workbook::limits::defaultColumns; ++c)
        columns.push_back(c);
    return SheetBuilder(columns, sharedStrings().text);
}

std::optional<SheetData> byExpat(const char* data, std::size_t size) {
    SheetBuilder builder = newBuilder();
    try {
        SheetParser parser(sharedStrings(), &builder, {true, nullptr});
        XmlParser xml(parser, "sheet", "UTF-8");
        xml.feed("<worksheet><sheetData>", 22, false);
        xml.feed(data, size, false);
        xml.feed("</sheetData></worksheet>", 24, true);
    } catch (const workbook::WorkbookError&) {
        return std::nullopt;
    }
    return builder.finish();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const char* data = reinterpret_cast<const char*>(bytes);
    SheetBuilder builder = newBuilder();
    bool scanned = false;
    bool threw = false;
    try {
        SheetParser parser(sharedStrings(), &builder, {true, nullptr});
        scanned = scanRowSegment(data, size, parser);
    } catch (const workbook::WorkbookError&) {
        threw = true;
    }
    if (!scanned && !threw)
        return 0;
    const std::optional<SheetData> expat = byExpat(data, size);
    if (threw) {
        fuzz::check(!expat, "the scanner's events failed the handler, expat's did not");
        return 0;
    }
    fuzz::check(expat.has_value(), "the scanner took a segment that expat refuses");
    const SheetData scannedSheet = builder.finish();
    fuzz::check(scannedSheet.lastRow() == expat->lastRow(), "the two see other last rows");
    for (int r = 0; r <= expat->lastRow() + 1; ++r)
        for (int c = 1; c <= workbook::limits::defaultColumns + 1; ++c)
            fuzz::check(scannedSheet.cell(r, c) == expat->cell(r, c),
                        "the two differ at " + workbook::columnName(c) + std::to_string(r));
    return 0;
}
