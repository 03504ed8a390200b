// Our files read by openpyxl and LibreOffice, and openpyxl's files read by us.
#include "libreOffice.h"
#include "openpyxl.h"
#include "workbook.h"
#include "zipFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using workbook::CellValue;
using workbook::readSheet;

namespace {

QJsonValue jsonCell(const char* type, const QJsonValue& v) {
    return QJsonObject{{"t", type}, {"v", v}};
}

// A log's time base as a caller records it, with texts that XML and the _xHHHH_ escapes
// spell with care.
const workbook::DocumentProperties timeBase = {
    {"timeBase", "start=2026-12-24T21:45:00.123+01:00; tick_ms=1000; clock=steady"},
    {"markup & <tags> \"quoted\"", "a & b < c > d \" e ' f"},
    {"Ω line\tends", "tab\there\nLF\r\nCRLF\rCR, bell\x07, _x0041_ literal"},
    {"empty value", ""},
};

// A small sheet of each cell kind, the properties set after its last cell.
void writeLogLike(const std::string& path, const workbook::DocumentProperties& properties) {
    workbook::StreamWriter writer(path, 3, 3);
    writer.writeText(1, 1, "Time stamp");
    writer.writeText(1, 2, "VCELL(mV)");
    writer.writeText(1, 3, "ICELL(mA)");
    writer.writeInteger(2, 1, 0);
    writer.writeDouble(2, 2, 3712.4);
    writer.writeDouble(2, 3, -1500.5);
    writer.writeInteger(3, 1, 1);
    writer.writeDouble(3, 2, 0.1);
    writer.writeDouble(3, 3, 100.0);
    if (!properties.empty())
        writer.setDocumentProperties(properties);
    writer.finish();
}

const QJsonArray logLikeCells{
    QJsonArray{jsonCell("s", "Time stamp"), jsonCell("s", "VCELL(mV)"), jsonCell("s", "ICELL(mA)")},
    QJsonArray{jsonCell("i", 0), jsonCell("f", 3712.4), jsonCell("f", -1500.5)},
    QJsonArray{jsonCell("i", 1), jsonCell("f", 0.1), jsonCell("f", 100.0)},
};

} // namespace

TEST(Interop, OpenpyxlReadsOurValuesWithTheirKinds) {
    wbtest::TempDir dir;
    const std::string path = dir.file("ours.xlsx");
    workbook::Workbook book;
    book.setText(1, 1, "sumResistor(Ω)");
    book.setText(1, 2, "_x0041_ stays");
    book.setInteger(2, 1, 42);
    book.setInteger(2, 2, -9007199254740992);
    book.setDouble(2, 3, 0.1);
    book.setDouble(2, 4, 3712.4);
    book.setDouble(3, 1, std::numeric_limits<double>::quiet_NaN());
    book.setDouble(3, 2, -0.5);
    book.setDouble(5, 4, 1e-05);
    book.setDouble(6, 1, 0.1 + 0.2);
    book.setDouble(6, 2, std::numeric_limits<double>::max());
    book.setDouble(6, 3, -std::numeric_limits<double>::max());
    book.setDouble(6, 4, 100.0);
    book.save(path);

    const QJsonObject dump = testsupport::readWithOpenpyxl(QString::fromStdString(path));
    ASSERT_EQ(dump["sheets"].toArray(), QJsonArray{"Sheet"});
    const QJsonArray rows = dump["cells"].toObject()["Sheet"].toArray();
    const QJsonArray expected{
        QJsonArray{jsonCell("s", "sumResistor(Ω)"), jsonCell("s", "_x005F_x0041_ stays"),
                   QJsonValue(), QJsonValue()},
        QJsonArray{jsonCell("i", 42), jsonCell("i", -9007199254740992.0), jsonCell("f", 0.1),
                   jsonCell("f", 3712.4)},
        QJsonArray{QJsonValue(), jsonCell("f", -0.5), QJsonValue(), QJsonValue()},
        QJsonArray{QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue()},
        QJsonArray{QJsonValue(), QJsonValue(), QJsonValue(), jsonCell("f", 1e-05)},
        QJsonArray{jsonCell("f", 0.1 + 0.2), jsonCell("f", std::numeric_limits<double>::max()),
                   jsonCell("f", -std::numeric_limits<double>::max()), jsonCell("f", 100.0)},
    };
    EXPECT_EQ(rows, expected) << QJsonDocument(rows).toJson().toStdString();
}

TEST(Interop, WeReadOpenpyxlFilesWithAbsoluteTargets) {
    wbtest::TempDir dir;
    const std::string path = dir.file("openpyxl.xlsx");
    const QJsonObject book{
        {"cells", QJsonObject{
                      {"Other", QJsonArray{QJsonValue(QJsonArray{jsonCell("s", "not this one")})}},
                      {"Sheet",
                       QJsonArray{
                           QJsonArray{jsonCell("s", "Vcell(mV)"), jsonCell("s", "sumResistor(Ω)")},
                           QJsonArray{jsonCell("i", 3712), jsonCell("f", -0.5), jsonCell("f", 0.1)},
                           QJsonArray{},
                           QJsonArray{QJsonValue(), jsonCell("i", 9007199254740992.0),
                                      jsonCell("f", 3712.4)},
                       }},
                  }}};
    ASSERT_TRUE(testsupport::writeWithOpenpyxl(QString::fromStdString(path), book));
    // openpyxl names its sheet parts with absolute targets; that is what this file tests.
    ASSERT_NE(wbtest::readZipEntry(path, "xl/_rels/workbook.xml.rels")
                  .find("Target=\"/xl/worksheets/sheet2.xml\""),
              std::string::npos);

    const auto sheet = readSheet(path, "Sheet");
    EXPECT_EQ(sheet.lastRow(), 4);
    EXPECT_EQ(sheet.cell(1, 1), CellValue::text("Vcell(mV)"));
    EXPECT_EQ(sheet.cell(1, 2), CellValue::text("sumResistor(Ω)"));
    EXPECT_EQ(sheet.cell(2, 1), CellValue::integer(3712));
    EXPECT_EQ(sheet.cell(2, 2), CellValue::real(-0.5));
    EXPECT_EQ(sheet.cell(2, 3), CellValue::real(0.1));
    EXPECT_TRUE(sheet.cell(3, 1).isEmpty());
    EXPECT_TRUE(sheet.cell(4, 1).isEmpty());
    EXPECT_EQ(sheet.cell(4, 2), CellValue::integer(9007199254740992));
    EXPECT_EQ(sheet.cell(4, 3), CellValue::real(3712.4));

    EXPECT_EQ(readSheet(path, "Other").cell(1, 1), CellValue::text("not this one"));
    EXPECT_THROW(readSheet(path, "sheet"), workbook::WorkbookError);
}

// openpyxl 3.0.9 ignores custom properties; a file that has them must load as one without.
TEST(Interop, OpenpyxlLoadsAFileWithPropertiesAndItsCellsUnchanged) {
    wbtest::TempDir dir;
    const std::string with = dir.file("with.xlsx");
    const std::string without = dir.file("without.xlsx");
    writeLogLike(with, timeBase);
    writeLogLike(without, {});
    for (const auto load : {testsupport::OpenpyxlLoad::ReadOnly, testsupport::OpenpyxlLoad::Full}) {
        SCOPED_TRACE(load == testsupport::OpenpyxlLoad::Full ? "full load" : "read-only load");
        const QJsonObject dump = testsupport::readWithOpenpyxl(QString::fromStdString(with), load);
        EXPECT_EQ(dump["sheets"].toArray(), QJsonArray{"Sheet"});
        EXPECT_EQ(dump["cells"].toObject()["Sheet"].toArray(), logLikeCells)
            << QJsonDocument(dump).toJson().toStdString();
        EXPECT_EQ(dump, testsupport::readWithOpenpyxl(QString::fromStdString(without), load));
    }
}

// LibreOffice opens the file and saves it again as xlsx: the cells it read come back, and so
// do the properties (it saves them ordered by name, in a package of its own making).
TEST(Interop, LibreOfficeKeepsTheCellsAndTheProperties) {
    const QString soffice = testsupport::findLibreOffice();
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed; bash scripts/setup.sh installs it";
    wbtest::TempDir dir;
    QTemporaryDir out;
    const std::string path = dir.file("log.xlsx");
    writeLogLike(path, timeBase);
    ASSERT_TRUE(testsupport::convertWithLibreOffice(soffice, {QString::fromStdString(path)},
                                                    "xlsx:Calc MS Excel 2007 XML", out.path()));
    const std::string resaved = out.filePath("log.xlsx").toStdString();

    workbook::DocumentProperties read = workbook::readDocumentProperties(resaved);
    workbook::DocumentProperties expected = timeBase;
    const auto byName = [](const auto& a, const auto& b) { return a.name < b.name; };
    std::sort(read.begin(), read.end(), byName);
    std::sort(expected.begin(), expected.end(), byName);
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(read[i].name, expected[i].name) << i;
        EXPECT_EQ(read[i].value, expected[i].value) << expected[i].name;
    }

    const workbook::SheetData sheet = readSheet(resaved, "Sheet");
    EXPECT_EQ(sheet.lastRow(), 3);
    const CellValue cells[3][3] = {
        {CellValue::text("Time stamp"), CellValue::text("VCELL(mV)"), CellValue::text("ICELL(mA)")},
        {CellValue::integer(0), CellValue::real(3712.4), CellValue::real(-1500.5)},
        {CellValue::integer(1), CellValue::real(0.1), CellValue::real(100.0)},
    };
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) {
            // xlsx stores 100.0 as 100, so LibreOffice's file gives it back as an integer.
            const CellValue got = sheet.cell(r, c);
            const CellValue& want = cells[r - 1][c - 1];
            if (want.kind() == CellValue::Kind::Double && got.kind() == CellValue::Kind::Integer)
                EXPECT_EQ(double(got.asInteger()), want.asNumber()) << r << "," << c;
            else
                EXPECT_EQ(got, want) << r << "," << c;
        }
}
