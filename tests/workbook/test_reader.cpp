// Files as other programs write them, built here from readable XML.
#include "sheetReading.h"
#include "workbook.h"
#include "zipFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using workbook::CellValue;
using workbook::readSheet;
using workbook::detail::SheetParsing;

namespace {

// Shaped like an Excel or LibreOffice file: two sheets, the wanted one second and reached
// through a relative target with "." and "..", shared strings with rich text and phonetic runs,
// styles on every cell, a formula, sparse rows and cells without r=.
wbtest::Parts officeLikeWorkbook() {
    wbtest::Parts parts;
    parts.emplace_back("_rels/.rels", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>
  <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)");
    parts.emplace_back("xl/workbook.xml", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
          xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
  <fileVersion appName="Calc"/>
  <bookViews><workbookView activeTab="1"/></bookViews>
  <sheets>
    <sheet name="Data" sheetId="1" state="visible" r:id="rId2"/>
    <sheet name="Sheet" sheetId="2" state="visible" r:id="rId3"/>
  </sheets>
  <calcPr iterateCount="100"/>
</workbook>)");
    parts.emplace_back("xl/_rels/workbook.xml.rels", R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
  <Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
  <Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="../xl/./worksheets/sheet%202.xml"/>
  <Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>)");
    parts.emplace_back("xl/sharedStrings.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="6" uniqueCount="5">
  <si><t xml:space="preserve">sumResistor(Ω)</t></si>
  <si><r><rPr><b/><sz val="10"/></rPr><t>Vcell</t></r><r><rPr><i/></rPr><t xml:space="preserve">(mV) </t></r></si>
  <si><t>電池</t><rPh sb="0" eb="2"><t>デンチ</t></rPh><phoneticPr fontId="1"/></si>
  <si><t>line1_x000D_
line2 &amp; &lt;tag&gt;</t></si>
  <si><t/></si>
</sst>)");
    parts.emplace_back("xl/worksheets/sheet1.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
  <row r="1"><c r="A1" t="inlineStr"><is><t>wrong sheet</t></is></c></row>
</sheetData></worksheet>)");
    // C1 and F1 have no r= and take their place from the cell before; row 3 has none either.
    parts.emplace_back("xl/worksheets/sheet 2.xml",
                       R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"
           xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
  <sheetPr filterMode="false"><pageSetUpPr fitToPage="false"/></sheetPr>
  <dimension ref="A1:F9"/>
  <cols><col min="1" max="6" width="11.5"/></cols>
  <sheetData>
    <row r="1" spans="1:6" ht="12.8">
      <c r="A1" s="1" t="s"><v>0</v></c>
      <c r="B1" s="1" t="s"><v> 1 </v></c>
      <c s="1" t="s"><v>2</v></c>
      <c r="E1" s="2" t="s"><v>3</v></c>
      <c s="2" t="s"><v>4</v></c>
    </row>
    <row r="2">
      <c r="A2" s="3" t="n"><v>3712.4</v></c>
      <c r="B2" s="3"><v>-1</v></c>
      <c r="C2" s="3"><f>A2*2</f><v>7424.8</v></c>
      <c r="D2" t="str"><f>"a"&amp;"b"</f><v>ab</v></c>
      <c r="E2" t="b"><v>1</v></c>
      <c r="F2" t="e"><f>1/0</f><v>#DIV/0!</v></c>
    </row>
    <row>
      <c t="inlineStr"><is><r><t>rich </t></r><r><rPr><b/></rPr><t>inline</t></r><rPh><t>skip</t></rPh></is></c>
      <c><v>1E-3</v></c>
      <c><v>2.5E+2</v></c>
      <c><v>-0</v></c>
      <c><v>12345678901234567890</v></c>
      <c s="5"/>
    </row>
    <row r="7" customHeight="1"><c r="B7"><v>007</v></c></row>
    <row r="9"><c r="D9" s="4"/></row>
  </sheetData>
  <pageMargins left="0.7875" right="0.7875"/>
</worksheet>)");
    return parts;
}

const std::string mainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

} // namespace

TEST(Reader, ReadsOfficeLikeFiles) {
    wbtest::TempDir dir;
    const std::string path = dir.file("office.xlsx");
    wbtest::writeZip(path, officeLikeWorkbook());

    const auto sheet = readSheet(path, "Sheet");
    EXPECT_EQ(sheet.lastRow(), 9);
    const struct {
        const char* a1;
        CellValue value;
    } cells[] = {
        {"A1", CellValue::text("sumResistor(Ω)")},
        {"B1", CellValue::text("Vcell(mV) ")},
        {"C1", CellValue::text("電池")},
        {"D1", CellValue()},
        {"E1", CellValue::text("line1\r\nline2 & <tag>")},
        {"F1", CellValue::text("")},
        {"A2", CellValue::real(3712.4)},
        {"B2", CellValue::integer(-1)},
        {"C2", CellValue::real(7424.8)},
        {"D2", CellValue::text("ab")},
        {"E2", CellValue::integer(1)},
        {"F2", CellValue::text("#DIV/0!")},
        {"A3", CellValue::text("rich inline")},
        {"B3", CellValue::real(0.001)},
        {"C3", CellValue::real(250.0)},
        {"E3", CellValue::real(12345678901234567890.0)},
        {"F3", CellValue()},
        {"A4", CellValue()},
        {"B7", CellValue::integer(7)},
        {"D9", CellValue()},
    };
    for (const auto& c : cells) {
        int row = 0;
        int column = 0;
        workbook::parseAddress(c.a1, &row, &column);
        EXPECT_EQ(sheet.cell(row, column), c.value) << c.a1;
    }
    ASSERT_EQ(sheet.cell(3, 4).kind(), CellValue::Kind::Double);
    EXPECT_TRUE(std::signbit(sheet.cell(3, 4).asNumber()));
    EXPECT_EQ(readSheet(path, "Data").cell(1, 1), CellValue::text("wrong sheet"));
}

TEST(Reader, CellKindsTable) {
    const struct {
        const char* name;
        std::string sheetData;
        std::string shared;
        CellValue a1;
    } cases[] = {
        {"number without t", "<row r=\"1\"><c r=\"A1\"><v>42</v></c></row>", "",
         CellValue::integer(42)},
        {"int64 max", "<row><c><v>9223372036854775807</v></c></row>", "",
         CellValue::integer(INT64_MAX)},
        {"beyond int64", "<row><c><v>9223372036854775808</v></c></row>", "",
         CellValue::real(9223372036854775808.0)},
        {"int64 min", "<row><c><v>-9223372036854775808</v></c></row>", "",
         CellValue::integer(INT64_MIN)},
        {"decimal", "<row><c t=\"n\"><v>0.1</v></c></row>", "", CellValue::real(0.1)},
        {"whole with point", "<row><c><v>5.0</v></c></row>", "", CellValue::real(5.0)},
        {"exponent", "<row><c><v>1e2</v></c></row>", "", CellValue::real(100.0)},
        {"plus sign", "<row><c><v>+3</v></c></row>", "", CellValue::integer(3)},
        {"empty value", "<row><c><v></v></c></row>", "", CellValue()},
        {"no value", "<row><c s=\"1\"/></row>", "", CellValue()},
        {"boolean false", "<row><c t=\"b\"><v>0</v></c></row>", "", CellValue::integer(0)},
        {"shared", "<row><c t=\"s\"><v>1</v></c></row>", "<si><t>x</t></si><si><t>y</t></si>",
         CellValue::text("y")},
        {"inline plain", "<row><c t=\"inlineStr\"><is><t>Ω</t></is></c></row>", "",
         CellValue::text("Ω")},
        {"inline char refs", "<row><c t=\"inlineStr\"><is><t>&#937;&#x3A9;</t></is></c></row>", "",
         CellValue::text("ΩΩ")},
        {"inline surrogate escape",
         "<row><c t=\"inlineStr\"><is><t>_xD83D__xDE00_</t></is></c></row>", "",
         CellValue::text("\xF0\x9F\x98\x80")},
        {"escaped underscore", "<row><c t=\"inlineStr\"><is><t>_x005F_x0041_</t></is></c></row>",
         "", CellValue::text("_x0041_")},
        {"not an escape", "<row><c t=\"inlineStr\"><is><t>_x00G1_ _x41_</t></is></c></row>", "",
         CellValue::text("_x00G1_ _x41_")},
        {"formula text", "<row><c t=\"str\"><f>A2</f><v>txt</v></c></row>", "",
         CellValue::text("txt")},
        {"formula without cached value", "<row><c t=\"str\"><f>A2</f></c></row>", "", CellValue()},
        {"date kept as text", "<row><c t=\"d\"><v>2021-06-30T09:05:00</v></c></row>", "",
         CellValue::text("2021-06-30T09:05:00")},
        {"prefixed elements",
         "<x:row xmlns:x=\"" + mainNs +
             "\" r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>p</x:t></x:is></x:c></x:row>",
         "", CellValue::text("p")},
        {"later cell wins", "<row><c r=\"A1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>", "",
         CellValue::integer(2)},
        {"rows out of order",
         "<row r=\"2\"><c><v>2</v></c></row><row r=\"1\"><c><v>1</v></c></row>", "",
         CellValue::integer(1)},
    };
    wbtest::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("kinds.xlsx");
        wbtest::writeZip(path, wbtest::minimalWorkbook(c.sheetData, c.shared));
        for (const auto how : {SheetParsing::Sequential, SheetParsing::Parallel}) {
            try {
                const auto sheet = workbook::detail::readSheet(path, "Sheet", {}, how);
                EXPECT_EQ(sheet.cell(1, 1), c.a1) << c.name;
            } catch (const workbook::WorkbookError& e) {
                ADD_FAILURE() << c.name << ": " << e.what();
            }
        }
    }
}

TEST(Reader, LastRowCountsCellsInColumnsNotKept) {
    wbtest::TempDir dir;
    const std::string path = dir.file("last.xlsx");
    wbtest::writeZip(
        path, wbtest::minimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                      "<row r=\"5\"><c r=\"B5\"><v>5</v></c></row>"
                                      "<row r=\"8\"/>" // a row element without cells holds nothing
                                      "<row r=\"12\"><c r=\"CZ12\"><v>12</v></c></row>"
                                      "<row r=\"13\" spans=\"1:2\"></row>"));
    const auto sheet = readSheet(path, "Sheet", {2});
    EXPECT_EQ(sheet.lastRow(), 12);
    EXPECT_EQ(sheet.cell(5, 2), CellValue::integer(5));
    EXPECT_TRUE(sheet.cell(1, 1).isEmpty());
    EXPECT_TRUE(sheet.cell(12, 104).isEmpty());
}

// Custom properties as Office and LibreOffice write them: other value types among the texts,
// reached through an absolute or a relative target, with or without a prefix on the elements;
// escapes decoded in values only, as LibreOffice reads them.
TEST(Reader, ReadsTheTextCustomPropertiesOfOfficeLikeFiles) {
    const std::string fmtid = "fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\"";
    const std::string properties =
        "<property " + fmtid +
        " pid=\"2\" name=\"Checked by\"><vt:lpwstr>Anna &amp; Jo</vt:lpwstr></property>"
        "<property " +
        fmtid +
        " pid=\"3\" name=\"Revision\"><vt:i4>7</vt:i4></property>"
        "<property " +
        fmtid +
        " pid=\"4\" name=\"Approved\"><vt:bool>true</vt:bool></property>"
        "<property " +
        fmtid +
        " pid=\"5\" name=\"Completed\"><vt:filetime>2021-06-30T09:05:00Z</vt:filetime></property>"
        "<property " +
        fmtid +
        " pid=\"6\" name=\"Cell_x0031_\"><vt:lpstr>&#937;_x000D_ 3.7 V "
        "_x005F_x0031_</vt:lpstr></property>"
        "<property " +
        fmtid +
        " pid=\"7\"><vt:lpwstr>no name: left out</vt:lpwstr></property>"
        "<property " +
        fmtid +
        " pid=\"8\" name=\"Blank\"><vt:lpwstr/></property>"
        "<property " +
        fmtid + " pid=\"9\" name=\"Factor\"><vt:r8>0.5</vt:r8></property>";
    const workbook::DocumentProperties expected = {
        {"Checked by", "Anna & Jo"}, {"Cell_x0031_", "Ω\r 3.7 V _x0031_"}, {"Blank", ""}};
    const std::string customNs =
        "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
    const std::string vtNs = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
    const struct {
        const char* target;
        std::string part;
    } variants[] = {
        {"docProps/custom.xml", "<Properties xmlns=\"" + customNs + "\" xmlns:vt=\"" + vtNs +
                                    "\">" + properties + "</Properties>"},
        {"/docProps/custom.xml", "<cp:Properties xmlns:cp=\"" + customNs + "\" xmlns:vt=\"" + vtNs +
                                     "\">" + properties + "</cp:Properties>"},
    };
    wbtest::TempDir dir;
    for (const auto& v : variants) {
        SCOPED_TRACE(v.target);
        wbtest::Parts parts = officeLikeWorkbook();
        parts.front().second.insert(
            parts.front().second.find("</Relationships>"),
            std::string("<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/"
                        "officeDocument/2006/relationships/custom-properties\" Target=\"") +
                v.target + "\"/>\n");
        parts.emplace_back("docProps/custom.xml", v.part);
        const std::string path = dir.file("office.xlsx");
        wbtest::writeZip(path, parts);
        const workbook::DocumentProperties read = workbook::readDocumentProperties(path);
        ASSERT_EQ(read.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(read[i].name, expected[i].name) << i;
            EXPECT_EQ(read[i].value, expected[i].value) << i;
        }
        EXPECT_EQ(readSheet(path, "Sheet").cell(1, 1), CellValue::text("sumResistor(Ω)"));
    }
}
