// Custom document properties: written by our writer and read back by our reader, the exact
// package parts, the properties the writer refuses, and custom properties parts that are
// missing, empty or damaged.
#include "workbook.h"
#include "zipFixture.h"

#include <gtest/gtest.h>

#include <functional>

using workbook::CellValue;
using workbook::DocumentProperties;
using workbook::readDocumentProperties;
using workbook::readSheet;
using workbook::StreamWriter;
using workbook::Workbook;
using workbook::WorkbookError;

namespace workbook {
inline void PrintTo(const DocumentProperty& p, std::ostream* out) {
    *out << "{\"" << p.name << "\", \"" << p.value << "\"}";
}
} // namespace workbook

namespace {

std::string repeated(const std::string& unit, int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += unit;
    return s;
}

// Texts that XML spells with care, and the longest ones the writer takes.
DocumentProperties awkwardProperties() {
    return {
        {"timeBase", "start=2026-12-24T21:45:00.123+01:00; tick_ms=1000"},
        {" spaced name ", "  leading and trailing  "},
        {"markup & <tags> \"quoted\" 'single'", "a & b < c > d \" e ' f"},
        {"line\tends\nin a name\r", "tab\there\nLF\r\nCRLF\rCR"},
        {"Ω 電池 \xF0\x9F\x98\x80", "_x0041_ stays literal, _x000d_ too"},
        {"control characters", "bell\x07, escape\x1b, unit separator\x1f"},
        {"empty value", ""},
        {repeated("\xF0\x9F\x98\x80", 255), repeated("Ω", 255)},
    };
}

const std::string contentTypesWithout =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";

const std::string packageRelsWithout =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

const std::vector<std::string> partsWithout = {"[Content_Types].xml", "_rels/.rels",
                                               "xl/workbook.xml",     "xl/_rels/workbook.xml.rels",
                                               "xl/styles.xml",       "xl/worksheets/sheet1.xml"};

void writeSmallSheet(StreamWriter& writer) {
    writer.writeText(1, 1, "Time stamp");
    writer.writeInteger(2, 1, 0);
    writer.writeDouble(2, 2, 3712.4);
}

} // namespace

// Through Workbook::save, and through StreamWriter with the properties set before the first
// cell, after the last one (the front of the file is then rewritten behind a sheet of over two
// MiB, in many chunks), and set twice.
TEST(DocumentProperties, ReadBackAsWrittenWhenEverTheyAreSet) {
    wbtest::TempDir dir;
    const DocumentProperties properties = awkwardProperties();
    const int rows = 40000;
    const auto value = [](int r, int c) { return r * 0.37 + c / 7.0; };
    const auto writeRows = [&](StreamWriter& writer) {
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= 8; ++c)
                writer.writeDouble(r, c, value(r, c));
    };
    const std::string early = dir.file("early.xlsx");
    const std::string late = dir.file("late.xlsx");
    const std::string book = dir.file("book.xlsx");
    {
        StreamWriter writer(early);
        writer.setDocumentProperties(properties);
        writeRows(writer);
        writer.finish();
    }
    {
        StreamWriter writer(late, rows, 8);
        writer.setDocumentProperties({{"replaced", "by the next call"}});
        writeRows(writer);
        writer.setDocumentProperties(properties);
        writer.finish();
    }
    ASSERT_GT(wbtest::readFile(late).size(), std::size_t(2) << 20);
    Workbook small;
    small.setText(1, 1, "Time stamp");
    small.setDouble(2, 2, 0.1);
    small.save(book, properties);

    for (const std::string& path : {early, late}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(readDocumentProperties(path), properties);
        const workbook::SheetData sheet = readSheet(path, "Sheet", {1, 8});
        ASSERT_EQ(sheet.lastRow(), rows);
        for (int r = 1; r <= rows; ++r) {
            ASSERT_EQ(sheet.cell(r, 1), CellValue::real(value(r, 1))) << r;
            ASSERT_EQ(sheet.cell(r, 8), CellValue::real(value(r, 8))) << r;
        }
    }
    EXPECT_EQ(readDocumentProperties(book), properties);
    const workbook::SheetData sheet = readSheet(book, "Sheet");
    EXPECT_EQ(sheet.cell(1, 1), CellValue::text("Time stamp"));
    EXPECT_EQ(sheet.cell(2, 2), CellValue::real(0.1));
    EXPECT_EQ(sheet.lastRow(), 2);
}

TEST(DocumentProperties, PackagePartsAreExactlyThese) {
    wbtest::TempDir dir;
    const std::string with = dir.file("with.xlsx");
    const std::string without = dir.file("without.xlsx");
    const std::string emptySet = dir.file("emptySet.xlsx");
    {
        StreamWriter writer(with);
        writeSmallSheet(writer);
        writer.setDocumentProperties(
            {{"timeBase", "t0=0 ms"}, {"a&b\t", "<1> \"2\"\r_x0041_\x07"}});
        writer.finish();
    }
    {
        StreamWriter writer(without);
        writeSmallSheet(writer);
        writer.finish();
    }
    {
        StreamWriter writer(emptySet);
        writer.setDocumentProperties({{"dropped", "by the empty set"}});
        writeSmallSheet(writer);
        writer.setDocumentProperties({});
        writer.finish();
    }

    std::vector<std::string> partsWith = partsWithout;
    partsWith.push_back("docProps/custom.xml");
    EXPECT_EQ(wbtest::zipEntryNames(with), partsWith);
    EXPECT_EQ(
        wbtest::readZipEntry(with, "docProps/custom.xml"),
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
        R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="timeBase"><vt:lpwstr>t0=0 ms</vt:lpwstr></property>)"
        R"(<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="3" name="a&amp;b&#9;"><vt:lpwstr>&lt;1&gt; "2"_x000D__x005F_x0041__x0007_</vt:lpwstr></property>)"
        R"(</Properties>)");
    const std::string customType =
        R"(<Override PartName="/docProps/custom.xml" ContentType="application/vnd.openxmlformats-officedocument.custom-properties+xml"/>)";
    EXPECT_EQ(wbtest::readZipEntry(with, "[Content_Types].xml"),
              contentTypesWithout.substr(0, contentTypesWithout.size() - 8) + customType +
                  "</Types>");
    const std::string customRelationship =
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties" Target="docProps/custom.xml"/>)";
    EXPECT_EQ(wbtest::readZipEntry(with, "_rels/.rels"),
              packageRelsWithout.substr(0, packageRelsWithout.size() - 16) + customRelationship +
                  "</Relationships>");

    // Without properties (none set, or an empty set) the package is the one it always was.
    for (const std::string& path : {without, emptySet}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(wbtest::zipEntryNames(path), partsWithout);
        EXPECT_EQ(wbtest::readZipEntry(path, "[Content_Types].xml"), contentTypesWithout);
        EXPECT_EQ(wbtest::readZipEntry(path, "_rels/.rels"), packageRelsWithout);
        EXPECT_TRUE(readDocumentProperties(path).empty());
    }
    // The properties leave every other part as it is.
    for (std::size_t i = 2; i < partsWithout.size(); ++i)
        EXPECT_EQ(wbtest::readZipEntry(with, partsWithout[i]),
                  wbtest::readZipEntry(without, partsWithout[i]))
            << partsWithout[i];
}

// Each refused set names the property; the writer keeps the properties it had and still
// finishes its file.
TEST(DocumentProperties, RefusedPropertiesTable) {
    DocumentProperties tooMany;
    for (int i = 0; i <= 4096; ++i)
        tooMany.push_back({"p" + std::to_string(i), "v"});
    const struct {
        const char* name;
        DocumentProperties properties;
        const char* message;
    } cases[] = {
        {"empty name", {{"a", "1"}, {"", "v"}}, "document property 2 has no name"},
        {"same name twice", {{"x", "1"}, {"x", "2"}}, "document property 'x' is given twice"},
        {"same name in other case",
         {{"timeBase", "1"}, {"b", "2"}, {"TIMEBASE", "3"}},
         "document property 'TIMEBASE' is given twice"},
        {"name of 256 characters",
         {{std::string(256, 'n'), "v"}},
         "': its name is longer than 255 characters"},
        {"value of 256 characters",
         {{"long", repeated("Ω", 256)}},
         "document property 'long': its value is longer than 255 characters"},
        {"name not UTF-8", {{"bad\xff", "v"}}, "document property 1: its name is not valid UTF-8"},
        {"value not UTF-8", {{"cut", "\xc3"}}, "document property 'cut': its value is not valid"},
        {"value with a lone surrogate",
         {{"half", "\xed\xa0\x80"}},
         "document property 'half': its value is not valid"},
        {"value with U+FFFF",
         {{"nonchar", "\xef\xbf\xbf"}},
         "document property 'nonchar': its value is not valid"},
        {"name with NUL",
         {{std::string("a\0b", 3), "v"}},
         "document property 1: its name holds a control character"},
        {"name with escape",
         {{"\x1b[31mred", "v"}},
         "document property 1: its name holds a control character"},
        {"value with NUL",
         {{"zero", std::string("a\0b", 3)}},
         "document property 'zero': its value is not valid UTF-8"},
        {"name of the form _xHHHH_",
         {{"n_x0041_", "v"}},
         "document property 'n_x0041_': its name holds text of the form _xHHHH_"},
        {"too many", tooMany, "more than 4096 document properties"},
    };
    wbtest::TempDir dir;
    const DocumentProperties kept = {{"kept", "from before"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("refused.xlsx");
        StreamWriter writer(path);
        writer.setDocumentProperties(kept);
        try {
            writer.setDocumentProperties(c.properties);
            ADD_FAILURE() << "taken";
        } catch (const WorkbookError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("'" + path + "'"), std::string::npos) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
        writeSmallSheet(writer);
        writer.finish();
        EXPECT_EQ(readDocumentProperties(path), kept);
        EXPECT_THROW(writer.setDocumentProperties(kept), WorkbookError);
    }
    // Workbook::save refuses them too, and leaves no file.
    Workbook book;
    book.setInteger(1, 1, 1);
    EXPECT_THROW(book.save(dir.file("book.xlsx"), {{"", "v"}}), WorkbookError);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"refused.xlsx"});
}

namespace {

const std::string propertiesNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
const std::string vtNs = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";

std::string propertiesPart(const std::string& inner) {
    return "<Properties xmlns=\"" + propertiesNs + "\" xmlns:vt=\"" + vtNs + "\">" + inner +
           "</Properties>";
}

std::string textProperty(int pid, const std::string& name, const std::string& value) {
    return "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"" +
           std::to_string(pid) + "\" name=\"" + name + "\"><vt:lpwstr>" + value +
           "</vt:lpwstr></property>";
}

// The minimal workbook whose package relationships name a custom properties part at target;
// the part is left out when content is nullptr.
wbtest::Parts withCustomPart(const std::string& target, const std::string* content) {
    wbtest::Parts parts = wbtest::minimalWorkbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    for (auto& [name, text] : parts)
        if (name == "_rels/.rels")
            text.insert(text.find("</Relationships>"),
                        "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/"
                        "officeDocument/2006/relationships/custom-properties\" Target=\"" +
                            target + "\"/>");
    if (content)
        parts.emplace_back("docProps/custom.xml", *content);
    return parts;
}

std::function<std::string(const wbtest::TempDir&)> zipWithPart(const std::string& content) {
    return [content](const wbtest::TempDir& dir) {
        const std::string path = dir.file("case.xlsx");
        wbtest::writeZip(path, withCustomPart("docProps/custom.xml", &content));
        return path;
    };
}

} // namespace

TEST(DocumentProperties, ReaderOnMissingEmptyOrDamagedParts) {
    wbtest::TempDir dir;
    const std::string plain = dir.file("plain.xlsx");
    wbtest::writeZip(plain, wbtest::minimalWorkbook("<row/>"));
    EXPECT_TRUE(readDocumentProperties(plain).empty()) << "a file without the part has none";
    const std::string none = dir.file("none.xlsx");
    const std::string noProperties = propertiesPart("");
    wbtest::writeZip(none, withCustomPart("docProps/custom.xml", &noProperties));
    EXPECT_TRUE(readDocumentProperties(none).empty()) << "a part without properties has none";

    std::string many;
    for (int i = 0; i <= 4096; ++i)
        many += textProperty(i + 2, "p" + std::to_string(i), "v");
    const std::string good = propertiesPart(textProperty(2, "timeBase", "t0"));
    const struct {
        const char* name;
        std::function<std::string(const wbtest::TempDir&)> make;
        const char* message;
    } cases[] = {
        {"part missing",
         [](const wbtest::TempDir& d) {
             const std::string path = d.file("case.xlsx");
             wbtest::writeZip(path, withCustomPart("docProps/custom.xml", nullptr));
             return path;
         },
         "the part 'docProps/custom.xml' is missing"},
        {"part empty", zipWithPart(""), "the part 'docProps/custom.xml' is not well-formed XML"},
        {"part cut off", zipWithPart(good.substr(0, good.size() / 2)), "is not well-formed XML"},
        {"part not UTF-8", zipWithPart(propertiesPart(textProperty(2, "a", "\xff"))),
         "is not well-formed XML"},
        {"another root", zipWithPart("<workbook/>"), "holds <workbook> instead of <Properties>"},
        {"document type declaration",
         zipWithPart("<!DOCTYPE Properties [<!ENTITY a \"aaaa\">]>" +
                     propertiesPart(textProperty(2, "a", "&a;"))),
         "document type declaration"},
        {"too many properties", zipWithPart(propertiesPart(many)),
         "more than 4096 custom properties"},
        {"value too long",
         zipWithPart(propertiesPart(textProperty(2, "big", std::string(131069, 'v')))),
         "custom property 'big' has a value longer than 131068 bytes"},
        {"name too long",
         zipWithPart(propertiesPart(textProperty(2, std::string(131069, 'n'), "v"))),
         "custom property 1 has a name longer than 131068 bytes"},
        {"target outside the package",
         [](const wbtest::TempDir& d) {
             const std::string path = d.file("case.xlsx");
             wbtest::writeZip(path, withCustomPart("../custom.xml", nullptr));
             return path;
         },
         "points outside the package"},
        {"part larger than the limit",
         [](const wbtest::TempDir& d) {
             const std::string path = d.file("case.xlsx");
             wbtest::writeFile(
                 path, wbtest::rawZip(withCustomPart("docProps/custom.xml", nullptr),
                                      {wbtest::deflateRepeated(
                                          "docProps/custom.xml", "<Properties>",
                                          std::string(1 << 20, ' '), 17, "</Properties>")}));
             return path;
         },
         "the part 'docProps/custom.xml' holds more than 16 MiB of XML"},
        {"part fails its CRC",
         [good](const wbtest::TempDir& d) {
             const std::string path = d.file("case.xlsx");
             std::string bytes = wbtest::rawZip(withCustomPart("docProps/custom.xml", &good), {});
             const std::size_t at = bytes.find("timeBase");
             bytes[at] = 'T'; // still well-formed, but not what the CRC covers
             wbtest::writeFile(path, bytes);
             return path;
         },
         "the part 'docProps/custom.xml' is damaged"},
        {"not a zip",
         [](const wbtest::TempDir& d) {
             wbtest::writeFile(d.file("case.xlsx"), "timeBase=t0\n");
             return d.file("case.xlsx");
         },
         "not a zip archive"},
        {"no such file", [](const wbtest::TempDir& d) { return d.file("nothing.xlsx"); },
         "cannot open it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wbtest::TempDir caseDir;
        const std::string path = c.make(caseDir);
        try {
            const DocumentProperties read = readDocumentProperties(path);
            ADD_FAILURE() << "read " << read.size() << " properties";
        } catch (const WorkbookError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("Cannot read workbook '" + path + "'"), std::string::npos) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
}
