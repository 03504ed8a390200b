// Damaged, foreign and hostile files end in a WorkbookError that names the file, with bounded
// memory.
#include "sheetReading.h"
#include "workbook.h"
#include "zipFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using workbook::WorkbookError;
using workbook::detail::SheetParsing;

namespace {

const std::string mainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

std::string validFile(const wbtest::TempDir& dir) {
    const std::string path = dir.file("valid.xlsx");
    workbook::StreamWriter writer(path);
    for (int r = 1; r <= 2000; ++r)
        for (int c = 1; c <= 10; ++c)
            writer.writeDouble(r, c, r * 0.25 + c);
    writer.finish();
    return path;
}

// The minimal workbook with one part replaced (or removed when content is empty).
wbtest::Parts replaced(wbtest::Parts parts, const std::string& name, const std::string& content) {
    for (auto it = parts.begin(); it != parts.end(); ++it)
        if (it->first == name) {
            if (content.empty())
                parts.erase(it);
            else
                it->second = content;
            return parts;
        }
    parts.emplace_back(name, content);
    return parts;
}

std::string bookRels(const std::string& relationships) {
    return "<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           relationships + "</Relationships>";
}

std::string worksheetRel(const std::string& target, const std::string& extra = "") {
    return "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
           "2006/relationships/worksheet\" Target=\"" +
           target + "\"" + extra + "/>";
}

struct FailureCase {
    const char* name;
    std::function<std::string(const wbtest::TempDir&)> make; // returns the path to read
    const char* message;                                     // part of the error text
};

std::function<std::string(const wbtest::TempDir&)> zipOf(wbtest::Parts parts) {
    return [parts](const wbtest::TempDir& dir) {
        const std::string path = dir.file("case.xlsx");
        wbtest::writeZip(path, parts);
        return path;
    };
}

std::function<std::string(const wbtest::TempDir&)> sheetOf(const std::string& sheetData,
                                                           const std::string& shared = {}) {
    return zipOf(wbtest::minimalWorkbook(sheetData, shared));
}

std::function<std::string(const wbtest::TempDir&)> bytesOf(std::string bytes) {
    return [bytes](const wbtest::TempDir& dir) {
        const std::string path = dir.file("case.xlsx");
        wbtest::writeFile(path, bytes);
        return path;
    };
}

// Resident memory figures of this process, in KiB; the peak is reset first where Linux allows.
bool resetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear.flush());
}

long statusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == key) {
            long kib = 0;
            status >> kib;
            return kib;
        }
    return -1;
}

wbtest::DeflatedEntry spaceBomb(std::uint64_t mebibytes) {
    return wbtest::deflateRepeated("xl/worksheets/sheet1.xml",
                                   "<worksheet xmlns=\"" + mainNs +
                                       "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
                                   std::string(1 << 20, ' '), mebibytes,
                                   "</sheetData></worksheet>");
}

wbtest::Parts partsWithout(const std::string& name) {
    return replaced(wbtest::minimalWorkbook("<row/>"), name, "");
}

// Both the automatic choice and the parallel parse give the same error.
void expectRejected(const std::string& path, const std::string& message) {
    for (const auto how : {SheetParsing::Automatic, SheetParsing::Parallel}) {
        SCOPED_TRACE(how == SheetParsing::Parallel ? "parallel" : "automatic");
        try {
            workbook::detail::readSheet(path, "Sheet", {}, how);
            ADD_FAILURE() << "read succeeded";
        } catch (const WorkbookError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("'" + path + "'"), std::string::npos) << what;
            EXPECT_NE(what.find(message), std::string::npos) << what;
        }
    }
}

} // namespace

TEST(ReaderFailures, EndInAWorkbookError) {
    const std::string longText(32767 * 4 + 1, 'x');
    const FailureCase cases[] = {
        {"nonexistent path", [](const wbtest::TempDir& d) { return d.file("nothing.xlsx"); },
         "cannot open it"},
        {"a folder", [](const wbtest::TempDir& d) { return d.path(); }, "cannot open it"},
        {"empty file", bytesOf(""), "not a zip archive"},
        {"text file", bytesOf("Vcell,Icell\n3712.4,-1\n"), "not a zip archive"},
        {"first half of a valid file",
         [](const wbtest::TempDir& d) {
             const std::string bytes = wbtest::readFile(validFile(d));
             const std::string path = d.file("half.xlsx");
             wbtest::writeFile(path, bytes.substr(0, bytes.size() / 2));
             return path;
         },
         "not a zip archive"},
        {"last bytes cut off",
         [](const wbtest::TempDir& d) {
             const std::string bytes = wbtest::readFile(validFile(d));
             const std::string path = d.file("cut.xlsx");
             wbtest::writeFile(path, bytes.substr(0, bytes.size() - 10));
             return path;
         },
         "not a zip archive"},
        {"damaged entry data",
         [](const wbtest::TempDir& d) {
             wbtest::Parts parts = wbtest::minimalWorkbook("<row><c><v>12345</v></c></row>");
             std::string bytes = wbtest::rawZip(parts, {});
             const std::size_t at = bytes.find("12345");
             bytes[at] = '9'; // the stored CRC no longer matches
             const std::string path = d.file("crc.xlsx");
             wbtest::writeFile(path, bytes);
             return path;
         },
         "is damaged"},
        {"zip of something else", zipOf({{"readme.txt", "hello"}}), "not a workbook"},
        {"workbook part missing", zipOf(partsWithout("xl/workbook.xml")),
         "the part 'xl/workbook.xml' is missing"},
        {"sheet part missing", zipOf(partsWithout("xl/worksheets/sheet1.xml")),
         "the part 'xl/worksheets/sheet1.xml' is missing"},
        {"shared strings part missing",
         zipOf(replaced(wbtest::minimalWorkbook("<row/>", "<si><t>a</t></si>"),
                        "xl/sharedStrings.xml", "")),
         "the part 'xl/sharedStrings.xml' is missing"},
        {"no sheet of that name",
         zipOf(replaced(wbtest::minimalWorkbook("<row/>"), "xl/workbook.xml", R"(
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
          xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
  <sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets>
</workbook>)")),
         "no worksheet named 'Sheet'"},
        {"sheet relationship missing",
         zipOf(replaced(wbtest::minimalWorkbook("<row/>"), "xl/_rels/workbook.xml.rels",
                        bookRels(""))),
         "does not say where sheet 'Sheet' is"},
        {"sheet relationship external",
         zipOf(replaced(wbtest::minimalWorkbook("<row/>"), "xl/_rels/workbook.xml.rels",
                        bookRels(worksheetRel("file:///etc/passwd", " TargetMode=\"External\"")))),
         "does not say where sheet 'Sheet' is"},
        {"target outside the package",
         zipOf(replaced(wbtest::minimalWorkbook("<row/>"), "xl/_rels/workbook.xml.rels",
                        bookRels(worksheetRel("../../sheet1.xml")))),
         "points outside the package"},
        {"chart sheet",
         zipOf(
             replaced(wbtest::minimalWorkbook("<row/>"), "xl/_rels/workbook.xml.rels",
                      bookRels("<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                               "officeDocument/2006/relationships/chartsheet\" "
                               "Target=\"worksheets/sheet1.xml\"/>"))),
         "'Sheet' is not a worksheet"},
        {"malformed sheet XML", sheetOf("<row><c><v>1</v></row>"), "is not well-formed XML"},
        {"malformed workbook XML",
         zipOf(
             replaced(wbtest::minimalWorkbook("<row/>"), "xl/workbook.xml", "<workbook><sheets>")),
         "the part 'xl/workbook.xml' is not well-formed XML"},
        {"text not UTF-8", sheetOf("<row><c t=\"inlineStr\"><is><t>\xff</t></is></c></row>"),
         "is not well-formed XML"},
        {"document type declaration",
         zipOf(replaced(
             wbtest::minimalWorkbook(""), "xl/worksheets/sheet1.xml",
             "<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
             "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&b;</t></is></c></row>"
             "</sheetData></worksheet>")),
         "document type declaration"},
        {"shared string index out of range",
         sheetOf("<row><c t=\"s\"><v>1</v></c></row>", "<si><t>only one</t></si>"),
         "cell A1 refers to shared string '1', which does not exist"},
        {"shared string without table", sheetOf("<row><c t=\"s\"><v>0</v></c></row>"),
         "which does not exist"},
        {"row beyond the sheet", sheetOf("<row r=\"1048577\"><c><v>1</v></c></row>"),
         "beyond row 1048576"},
        {"rows counted beyond the sheet",
         sheetOf("<row r=\"1048576\"><c><v>1</v></c></row><row><c><v>1</v></c></row>"),
         "beyond row 1048576"},
        {"row number zero", sheetOf("<row r=\"0\"/>"), "row numbered '0'"},
        {"column beyond the sheet", sheetOf("<row><c r=\"XFE1\"><v>1</v></c></row>"),
         "'XFE1', which is not a cell address"},
        {"cells counted beyond the sheet", sheetOf("<row r=\"1\"><c r=\"XFC1\"/><c/><c/></row>"),
         "beyond column 16384"},
        {"number with a comma", sheetOf("<row><c><v>1,5</v></c></row>"),
         "holds '1,5', which is not a number"},
        {"not-a-number text", sheetOf("<row><c><v>NaN</v></c></row>"), "which is not a number"},
        {"infinity", sheetOf("<row><c><v>INF</v></c></row>"), "which is not a number"},
        {"bad boolean", sheetOf("<row><c t=\"b\"><v>2</v></c></row>"), "not a boolean"},
        {"unknown cell type", sheetOf("<row><c t=\"x\"><v>2</v></c></row>"), "unknown type 'x'"},
        {"inline string too long",
         sheetOf("<row><c t=\"inlineStr\"><is><t>" + longText + "</t></is></c></row>"),
         "more than 131068 bytes of text"},
        {"shared string too long", sheetOf("<row/>", "<si><t>" + longText + "</t></si>"),
         "longer than 131068 bytes"},
        {"sheet declared larger than the limit",
         bytesOf(wbtest::rawZip(partsWithout("xl/worksheets/sheet1.xml"), {spaceBomb(1024)})),
         "holds more than 512 MiB of XML"},
        {"shared strings declared larger than the limit",
         bytesOf(wbtest::rawZip(
             replaced(wbtest::minimalWorkbook("<row/>", "<si/>"), "xl/sharedStrings.xml", ""),
             {wbtest::deflateRepeated("xl/sharedStrings.xml", "<sst>", std::string(1 << 20, ' '),
                                      100, "</sst>")})),
         "the part 'xl/sharedStrings.xml' holds more than 64 MiB of XML"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        wbtest::TempDir dir;
        expectRejected(c.make(dir), c.message);
    }
}

// A sheet that inflates to 1 GiB while its zip headers claim 2000 bytes: the reader counts
// what it inflates, stops as soon as the entry outgrows its claim and never holds more than
// a chunk.
TEST(ReaderFailures, ZipBombWithFalseSizeIsStoppedWithBoundedMemory) {
    wbtest::TempDir dir;
    const std::string path = dir.file("bomb.xlsx");
    wbtest::writeFile(
        path, wbtest::rawZip(partsWithout("xl/worksheets/sheet1.xml"), {spaceBomb(1024)}, 2000));
    ASSERT_LT(wbtest::readFile(path).size(), 4u << 20);

    const bool peakReset = resetPeakMemory();
    const long before = statusKiB("VmRSS:");
    expectRejected(path,
                   "is damaged: it inflates to more than the 2000 bytes its zip entry declares");
    const long peak = statusKiB("VmHWM:");
    if (!peakReset || before < 0 || peak < 0)
        GTEST_SKIP() << "this kernel does not let the test measure peak memory";
    EXPECT_LT(peak - before, 64 * 1024)
        << "peak resident memory grew by " << (peak - before) << " KiB";
}

// About 17 million empty cells, within the size limit, stop at the cell limit.
TEST(ReaderFailures, TooManyCellsAreRefused) {
    wbtest::TempDir dir;
    const std::string path = dir.file("cells.xlsx");
    std::string rows;
    for (int i = 0; i < 1000; ++i)
        rows += "<row><c/><c/><c/><c/><c/><c/><c/><c/><c/><c/><c/><c/><c/><c/><c/><c/><c/></row>";
    const wbtest::DeflatedEntry sheet = wbtest::deflateRepeated(
        "xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + mainNs + "\"><sheetData>", rows, 1000,
        "</sheetData></worksheet>");
    wbtest::writeFile(path, wbtest::rawZip(partsWithout("xl/worksheets/sheet1.xml"), {sheet}));
    expectRejected(path, "the sheet has more than 16777216 cells");
}
