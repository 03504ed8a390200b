// The parallel parse gives what the single-threaded parse gives, or leaves the work to it.
#include "sheetReading.h"
#include "workbook.h"
#include "zipFixture.h"

#include <gtest/gtest.h>

#include <thread>

using workbook::CellValue;
using workbook::SheetData;
using workbook::detail::SheetParsing;

namespace {

void expectSameSheets(const SheetData& a, const SheetData& b, int columns) {
    ASSERT_EQ(a.lastRow(), b.lastRow());
    for (int r = 0; r <= a.lastRow() + 1; ++r)
        for (int c = 1; c <= columns; ++c)
            ASSERT_EQ(a.cell(r, c), b.cell(r, c)) << workbook::columnName(c) << r;
}

// Reads path both ways and checks that the results agree; returns whether the parallel
// parse produced its result.
bool parallelAgrees(const std::string& path, const std::vector<int>& columns = {}) {
    const SheetData one =
        workbook::detail::readSheet(path, "Sheet", columns, SheetParsing::Sequential);
    bool used = false;
    const SheetData many =
        workbook::detail::readSheet(path, "Sheet", columns, SheetParsing::Parallel, &used);
    expectSameSheets(one, many, 70);
    return used;
}

std::string writeLog(const wbtest::TempDir& dir, int rows) {
    const std::string path = dir.file("log.xlsx");
    workbook::StreamWriter w(path);
    for (int c = 1; c <= 8; ++c)
        w.writeText(1, c, "heading " + std::to_string(c) + " Ω");
    for (int r = 2; r <= rows; ++r) {
        w.writeInteger(r, 1, r - 1);
        w.writeDouble(r, 2, 3600.0 + r / 10.0);
        w.writeDouble(r, 3, -r / 7.0);
        if (r % 3 == 0)
            w.writeText(r, 5, "note " + std::to_string(r));
        if (r % 50 == 0)
            w.writeInteger(r, 8, r);
    }
    w.finish();
    return path;
}

std::string sheetFile(const wbtest::TempDir& dir, const std::string& xml,
                      const std::string& shared = {}) {
    const std::string path = dir.file("fixture.xlsx");
    wbtest::writeZip(path, wbtest::minimalWorkbook(xml, shared));
    return path;
}

std::string rowsFrom(int first, int count) {
    std::string xml;
    for (int r = first; r < first + count; ++r)
        xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
               std::to_string(r) + "</v></c><c t=\"s\"><v>" + std::to_string(r % 2) +
               "</v></c></row>";
    return xml;
}

// Row tags spread over more than a segment, so that some cut falls among them.
std::string fakeRows() {
    std::string xml;
    for (int i = 0; i < 40; ++i)
        xml += "<row r=\"999\"><c><v>9</v></c></row>";
    return xml;
}

} // namespace

TEST(ParallelParse, AgreesOnOurLogs) {
    wbtest::TempDir dir;
    const std::string path = writeLog(dir, 3000);
    EXPECT_TRUE(parallelAgrees(path));
    EXPECT_TRUE(parallelAgrees(path, {2, 5}));
    EXPECT_EQ(workbook::detail::readSheet(path, "Sheet", {5}, SheetParsing::Parallel).cell(3000, 5),
              CellValue::text("note 3000"));
}

// Large enough for readSheet() to choose the parallel parse by itself.
TEST(ParallelParse, ReadSheetUsesItForLargeSheets) {
    wbtest::TempDir dir;
    const std::string path = writeLog(dir, 120000);
    bool used = false;
    const SheetData automatic =
        workbook::detail::readSheet(path, "Sheet", {}, SheetParsing::Automatic, &used);
    EXPECT_TRUE(used); // on any number of CPUs
    expectSameSheets(automatic,
                     workbook::detail::readSheet(path, "Sheet", {}, SheetParsing::Sequential), 9);
    EXPECT_EQ(automatic.cell(120000, 3), CellValue::real(-120000 / 7.0));
}

TEST(ParallelParse, TextualCutsThatWouldMisleadFallBack) {
    const struct {
        const char* name;
        std::string xml;
        bool parallel; // whether the parallel parse can take it
    } cases[] = {
        {"shared strings and cells without r=", rowsFrom(1, 200), true},
        {"rows without r=", "<row><c><v>1</v></c></row>" + rowsFrom(2, 100), false},
        {"comment holding rows", rowsFrom(1, 50) + "<!-- " + fakeRows() + " -->" + rowsFrom(51, 50),
         false},
        {"comment holding the end of sheetData", rowsFrom(1, 50) + "<!-- </sheetData> -->", false},
        {"CDATA holding rows",
         rowsFrom(1, 20) + "<row r=\"60\"><c t=\"str\"><v><![CDATA[" + fakeRows() +
             "]]></v></c></row>",
         false},
        {"other elements among the rows",
         rowsFrom(1, 30) + "<extLst><ext uri=\"x\"/></extLst>" + rowsFrom(31, 30), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wbtest::TempDir dir;
        const std::string path = sheetFile(dir, c.xml, "<si><t>even</t></si><si><t>odd</t></si>");
        EXPECT_EQ(parallelAgrees(path), c.parallel);
    }
}

TEST(ParallelParse, AnotherEncodingFallsBack) {
    wbtest::TempDir dir;
    const std::string path = dir.file("latin1.xlsx");
    wbtest::Parts parts = wbtest::minimalWorkbook("");
    std::string rows;
    for (int r = 1; r <= 100; ++r)
        rows += "<row r=\"" + std::to_string(r) +
                "\"><c t=\"inlineStr\"><is><t>caf\xe9</t></is></c></row>";
    for (auto& [name, xml] : parts)
        if (name == "xl/worksheets/sheet1.xml")
            xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet><sheetData>" + rows +
                  "</sheetData></worksheet>";
    wbtest::writeZip(path, parts);
    EXPECT_FALSE(parallelAgrees(path));
    EXPECT_EQ(workbook::readSheet(path, "Sheet").cell(100, 1), CellValue::text("café"));
}
