// Files written by our writer, read back by our reader.
#include "workbook.h"
#include "zipFixture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using workbook::CellValue;
using workbook::readSheet;
using workbook::StreamWriter;
using workbook::Workbook;
using workbook::WorkbookError;

namespace {

struct Expected {
    int row;
    int column;
    CellValue written;
    CellValue read; // what the file gives back
};

// A value and what reading it back gives: every kind and every double exactly (the shortest
// text that reads back as the same double; a whole double is spelled 3.0, so it stays one).
std::vector<Expected> mixedCells() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    return {
        {1, 1, CellValue::text("sumResistor(Ω)"), CellValue::text("sumResistor(Ω)")},
        {1, 2, CellValue::text("Vcell(mV)"), CellValue::text("Vcell(mV)")},
        {1, 33, CellValue::text("AG heading"), CellValue::text("AG heading")},
        {2, 1, CellValue::integer(0), CellValue::integer(0)},
        {2, 2, CellValue::integer(42), CellValue::integer(42)},
        {2, 3, CellValue::integer(-17), CellValue::integer(-17)},
        {2, 4, CellValue::integer(4294967296), CellValue::integer(4294967296)},
        {2, 5, CellValue::integer(9007199254740992), CellValue::integer(9007199254740992)},
        {2, 6, CellValue::integer(-9007199254740992), CellValue::integer(-9007199254740992)},
        {3, 1, CellValue::real(0.1), CellValue::real(0.1)},
        {3, 2, CellValue::real(3712.4), CellValue::real(3712.4)},
        {3, 3, CellValue::real(-123.456), CellValue::real(-123.456)},
        {3, 4, CellValue::real(1e-05), CellValue::real(1e-05)},
        {3, 5, CellValue::real(1e+16), CellValue::real(1e+16)},
        {3, 6, CellValue::real(2.5e-300), CellValue::real(2.5e-300)},
        {3, 7, CellValue::real(3.0), CellValue::real(3.0)},
        {3, 8, CellValue::real(0.1 + 0.2), CellValue::real(0.1 + 0.2)},
        {3, 13, CellValue::real(std::numeric_limits<double>::max()),
         CellValue::real(std::numeric_limits<double>::max())},
        {3, 14, CellValue::real(-std::numeric_limits<double>::max()),
         CellValue::real(-std::numeric_limits<double>::max())},
        {3, 15, CellValue::real(std::numeric_limits<double>::denorm_min()),
         CellValue::real(std::numeric_limits<double>::denorm_min())},
        {3, 9, CellValue::real(nan), CellValue()},
        {3, 10, CellValue::real(inf), CellValue()},
        {3, 11, CellValue::real(-inf), CellValue()},
        {3, 12, CellValue::real(95.5), CellValue::real(95.5)},
        // An empty text is no cell, as spreadsheet programs save it.
        {4, 1, CellValue::text(""), CellValue()},
        // Sparse: rows 4 to 6 hold nothing, row 7 only a far column.
        {7, 20, CellValue::text("control\x01 and _x0041_ and\nnewline"),
         CellValue::text("control\x01 and _x0041_ and\nnewline")},
        {9, 2, CellValue::integer(-1), CellValue::integer(-1)},
    };
}

void expectCell(const CellValue& got, const CellValue& want, int row, int column) {
    SCOPED_TRACE(workbook::columnName(column) + std::to_string(row));
    ASSERT_EQ(got.kind(), want.kind());
    if (want.kind() == CellValue::Kind::Double) {
        EXPECT_EQ(got.asNumber(), want.asNumber());
        EXPECT_EQ(std::signbit(got.asNumber()), std::signbit(want.asNumber()));
    } else {
        EXPECT_EQ(got, want);
    }
}

} // namespace

TEST(RoundTrip, WorkbookSaveKeepsValuesAndKinds) {
    wbtest::TempDir dir;
    const std::string path = dir.file("mixed.xlsx");
    Workbook book;
    for (const Expected& e : mixedCells())
        book.set(e.row, e.column, e.written);
    book.save(path);

    const workbook::SheetData sheet = readSheet(path, "Sheet");
    EXPECT_EQ(sheet.lastRow(), 9);
    for (const Expected& e : mixedCells())
        expectCell(sheet.cell(e.row, e.column), e.read, e.row, e.column);
    for (int row : {4, 5, 6, 8, 10})
        for (int column = 1; column <= 64; ++column)
            EXPECT_TRUE(sheet.cell(row, column).isEmpty()) << row << "," << column;
    EXPECT_TRUE(sheet.cell(0, 1).isEmpty());
    EXPECT_TRUE(sheet.cell(1, 0).isEmpty());
}

TEST(RoundTrip, NegativeZeroKeepsItsSign) {
    wbtest::TempDir dir;
    const std::string path = dir.file("zero.xlsx");
    StreamWriter writer(path);
    writer.writeDouble(1, 1, -0.0);
    writer.writeDouble(1, 2, 0.0);
    writer.finish();
    const auto sheet = readSheet(path, "Sheet");
    ASSERT_EQ(sheet.cell(1, 1).kind(), CellValue::Kind::Double);
    EXPECT_TRUE(std::signbit(sheet.cell(1, 1).asNumber()));
    EXPECT_EQ(sheet.cell(1, 2), CellValue::real(0.0));
}

// Writers that print 15 or 16 digits (LibreOffice, libxlsxwriter) round the largest double
// up past it; the text still means the largest double. Beyond that a number is refused.
TEST(RoundTrip, ReaderTakesTheLargestDoubleRoundedUp) {
    wbtest::TempDir dir;
    const std::string path = dir.file("max.xlsx");
    wbtest::writeZip(
        path, wbtest::minimalWorkbook(R"(<row r="1"><c r="A1"><v>-1.79769313486232E+308</v></c>)"
                                      R"(<c r="B1"><v>1.797693134862316E+308</v></c>)"
                                      R"(<c r="C1"><v>-1.7976931348623157e308</v></c></row>)"));
    const auto sheet = readSheet(path, "Sheet");
    EXPECT_EQ(sheet.cell(1, 1), CellValue::real(-std::numeric_limits<double>::max()));
    EXPECT_EQ(sheet.cell(1, 2), CellValue::real(std::numeric_limits<double>::max()));
    EXPECT_EQ(sheet.cell(1, 3), CellValue::real(-std::numeric_limits<double>::max()));
    wbtest::writeZip(
        path, wbtest::minimalWorkbook(R"(<row r="1"><c r="A1"><v>1.7977E+308</v></c></row>)"));
    EXPECT_THROW(readSheet(path, "Sheet"), WorkbookError);
}

TEST(RoundTrip, NonFiniteNumbersBecomeBlankCells) {
    wbtest::TempDir dir;
    const std::string path = dir.file("blank.xlsx");
    StreamWriter writer(path);
    writer.writeDouble(1, 1, std::numeric_limits<double>::quiet_NaN());
    writer.writeDouble(1, 2, std::numeric_limits<double>::infinity());
    writer.writeDouble(1, 3, -std::numeric_limits<double>::infinity());
    writer.writeDouble(1, 4, 1.5);
    writer.finish();
    const std::string xml = wbtest::readZipEntry(path, "xl/worksheets/sheet1.xml");
    EXPECT_EQ(xml.find("NAN"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("INF"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("r=\"A1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<c r=\"D1\"><v>1.5</v></c>"), std::string::npos) << xml;
    const auto sheet = readSheet(path, "Sheet");
    for (int column = 1; column <= 3; ++column)
        EXPECT_TRUE(sheet.cell(1, column).isEmpty()) << column;
}

TEST(RoundTrip, StreamWriterKeepsOnlyTheRequestedColumns) {
    wbtest::TempDir dir;
    const std::string path = dir.file("stream.xlsx");
    const int rows = 3000;
    {
        StreamWriter writer(path);
        writer.writeText(1, 1, "index");
        writer.writeText(1, 2, "Vcell_mV");
        writer.writeText(1, 3, "Icell_mA");
        for (int r = 2; r <= rows; ++r) {
            writer.writeInteger(r, 1, r - 1);
            writer.writeDouble(r, 2, 3600.0 + r / 10.0);
            writer.writeDouble(r, 3, -r / 4.0);
            writer.writeText(r, 5, "row " + std::to_string(r));
        }
        writer.finish();
    }
    const auto sheet = readSheet(path, "Sheet", {5, 2, 2});
    EXPECT_EQ(sheet.lastRow(), rows);
    EXPECT_EQ(sheet.cell(1, 2), CellValue::text("Vcell_mV"));
    EXPECT_TRUE(sheet.cell(1, 1).isEmpty());
    for (int r = 2; r <= rows; ++r) {
        ASSERT_EQ(sheet.cell(r, 2).asNumber(), 3600.0 + r / 10.0) << r;
        ASSERT_EQ(sheet.cell(r, 5), CellValue::text("row " + std::to_string(r))) << r;
        ASSERT_TRUE(sheet.cell(r, 1).isEmpty()) << r;
        ASSERT_TRUE(sheet.cell(r, 3).isEmpty()) << r;
    }
}

TEST(RoundTrip, ReaderRejectsColumnsOutsideTheSheet) {
    wbtest::TempDir dir;
    const std::string path = dir.file("one.xlsx");
    Workbook book;
    book.setInteger(1, 1, 1);
    book.save(path);
    EXPECT_THROW(readSheet(path, "Sheet", {0}), WorkbookError);
    EXPECT_THROW(readSheet(path, "Sheet", {16385}), WorkbookError);
    EXPECT_EQ(readSheet(path, "Sheet", {16384}).lastRow(), 1);
}

TEST(RoundTrip, EmptyWorkbookHasNoRows) {
    wbtest::TempDir dir;
    const std::string path = dir.file("empty.xlsx");
    Workbook().save(path);
    EXPECT_EQ(readSheet(path, "Sheet").lastRow(), 0);
}

TEST(RoundTrip, LongestTextFitsAndLongerIsRefused) {
    wbtest::TempDir dir;
    const std::string path = dir.file("long.xlsx");
    std::string longest;
    for (int i = 0; i < 32767; ++i)
        longest += "Ω";
    StreamWriter writer(path);
    writer.writeText(1, 1, longest);
    EXPECT_THROW(writer.writeText(2, 1, std::string(32768, 'a')), WorkbookError);
    writer.finish();
    EXPECT_EQ(readSheet(path, "Sheet").cell(1, 1), CellValue::text(longest));
}

TEST(RoundTrip, NumbersDoNotFollowACommaDecimalLocale) {
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8",  "de_DE",      "fr_FR.UTF-8",
                                "nl_NL.UTF-8", "ru_RU.UTF-8", "es_ES.UTF-8"};
    const char* comma = nullptr;
    for (const char* name : candidates) {
        if (std::setlocale(LC_NUMERIC, name) && *std::localeconv()->decimal_point == ',') {
            comma = name;
            break;
        }
    }
    if (!comma) {
        std::setlocale(LC_NUMERIC, "C");
        GTEST_SKIP() << "no comma-decimal locale is installed";
    }
    wbtest::TempDir dir;
    const std::string path = dir.file("locale.xlsx");
    Workbook book;
    book.setDouble(1, 1, 0.5);
    book.setDouble(1, 2, 3712.4);
    book.setDouble(1, 3, -1e-05);
    try {
        book.save(path);
    } catch (...) {
        std::setlocale(LC_NUMERIC, "C");
        throw;
    }
    // The caller's locale is left as it was.
    EXPECT_EQ(*std::localeconv()->decimal_point, ',') << comma;
    std::setlocale(LC_NUMERIC, "C");
    const std::string xml = wbtest::readZipEntry(path, "xl/worksheets/sheet1.xml");
    EXPECT_NE(xml.find("<v>0.5</v>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<v>3712.4</v>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<v>-1e-05</v>"), std::string::npos) << xml;
    const auto sheet = readSheet(path, "Sheet");
    EXPECT_EQ(sheet.cell(1, 1), CellValue::real(0.5));
    EXPECT_EQ(sheet.cell(1, 2), CellValue::real(3712.4));
}

TEST(StreamWriter, RefusesCellsOutOfOrderOrOutsideTheSheet) {
    wbtest::TempDir dir;
    const std::string path = dir.file("order.xlsx");
    StreamWriter writer(path);
    writer.writeInteger(2, 2, 22);
    const struct {
        int row;
        int column;
    } refused[] = {{2, 2}, {2, 1}, {1, 5}, {0, 1}, {3, 0}, {1048577, 1}, {3, 16385}};
    for (const auto& c : refused)
        EXPECT_THROW(writer.writeInteger(c.row, c.column, 1), WorkbookError)
            << c.row << "," << c.column;
    writer.writeInteger(2, 3, 23);
    writer.writeInteger(1048576, 16384, 99);
    writer.finish();
    EXPECT_THROW(writer.writeInteger(1048576, 16384, 1), WorkbookError);
    EXPECT_THROW(writer.finish(), WorkbookError);

    const auto sheet = readSheet(path, "Sheet", {2, 3, 16384});
    EXPECT_EQ(sheet.lastRow(), 1048576);
    EXPECT_EQ(sheet.cell(2, 2), CellValue::integer(22));
    EXPECT_EQ(sheet.cell(2, 3), CellValue::integer(23));
    EXPECT_EQ(sheet.cell(1048576, 16384), CellValue::integer(99));
    EXPECT_TRUE(sheet.cell(1, 5).isEmpty());
}

TEST(StreamWriter, RefusesTextThatNoWorkbookCanHold) {
    wbtest::TempDir dir;
    StreamWriter writer(dir.file("text.xlsx"));
    int column = 1;
    for (const std::string& bad :
         {std::string("a\0b", 3), std::string("\xff"), std::string("\xc3"),
          std::string("\xed\xa0\x80"), std::string("\xef\xbf\xbe"), std::string("\xc0\xaf")})
        EXPECT_THROW(writer.writeText(1, column++, bad), WorkbookError) << column;
}

TEST(Workbook, HoldsCellsByAddressAndNumber) {
    Workbook book;
    EXPECT_EQ(book.lastRow(), 0);
    book.set("AG1", CellValue::text("h"));
    book.set("b12", CellValue::integer(5));
    book.setDouble(7, 3, 2.5);
    EXPECT_EQ(book.cell(1, 33), CellValue::text("h"));
    EXPECT_EQ(book.cell(12, 2), CellValue::integer(5));
    EXPECT_EQ(book.cell(7, 3), CellValue::real(2.5));
    EXPECT_TRUE(book.cell(7, 4).isEmpty());
    EXPECT_EQ(book.lastRow(), 12);
    book.set(12, 2, CellValue());
    EXPECT_TRUE(book.cell(12, 2).isEmpty());
    EXPECT_EQ(book.lastRow(), 7);
    EXPECT_THROW(book.set("A0", CellValue::integer(1)), WorkbookError);
    EXPECT_THROW(book.setInteger(0, 1, 1), WorkbookError);
    EXPECT_THROW(book.setInteger(1, 16385, 1), WorkbookError);
}

// The extremes of the double range read back as numbers (to the writer's 16 digits), from
// both writers: the largest doubles once came back as a text no reader takes.
TEST(RoundTrip, TheExtremeDoublesReadBackAsNumbers) {
    const double values[] = {
        std::numeric_limits<double>::max(),         -std::numeric_limits<double>::max(),
        std::nextafter(1.797693134862315e308, 0.0), 1.7976931348623155e308,
        std::numeric_limits<double>::min(),         std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min()};
    wbtest::TempDir dir;
    for (const bool streaming : {true, false}) {
        const std::string path = dir.file(streaming ? "stream.xlsx" : "memory.xlsx");
        if (streaming) {
            StreamWriter writer(path);
            for (int c = 1; c <= int(std::size(values)); ++c)
                writer.writeDouble(1, c, values[c - 1]);
            writer.finish();
        } else {
            Workbook book;
            for (int c = 1; c <= int(std::size(values)); ++c)
                book.setDouble(1, c, values[c - 1]);
            book.save(path);
        }
        const workbook::SheetData sheet = readSheet(path, "Sheet");
        for (int c = 1; c <= int(std::size(values)); ++c) {
            const double v = values[c - 1];
            const CellValue read = sheet.cell(1, c);
            ASSERT_TRUE(read.isNumber()) << (streaming ? "stream " : "memory ") << v;
            EXPECT_LE(std::fabs(read.asNumber() - v), 1e-15 * std::fabs(v)) << v;
            EXPECT_EQ(std::signbit(read.asNumber()), std::signbit(v)) << v;
        }
    }
}

// "_xHHHH" right before a control character, which the writer escapes as _xHHHH_ itself,
// reads back as written: the writer's escape must not complete a look-alike before it.
// Found by the round-trip fuzz target.
TEST(RoundTrip, ALookalikeBeforeAControlCharacterReadsBack) {
    wbtest::TempDir dir;
    const std::string path = dir.file("lookalike.xlsx");
    std::vector<std::string> texts;
    for (char c = 0x01; c < 0x20; ++c)
        texts.push_back(std::string("Ω _x002e") + c + "_ and _x0041" + c + c);
    {
        StreamWriter writer(path);
        for (std::size_t k = 0; k < texts.size(); ++k)
            writer.writeText(int(k) + 1, 1, texts[k]);
        writer.finish();
    }
    const workbook::SheetData sheet = readSheet(path, "Sheet");
    for (std::size_t k = 0; k < texts.size(); ++k)
        EXPECT_EQ(sheet.cell(int(k) + 1, 1), CellValue::text(texts[k]))
            << "control character " << k + 1;
}
