// Our files read by openpyxl, and openpyxl's files read by us.
#include "openpyxl.h"
#include "workbook.h"
#include "zipFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <limits>

using workbook::CellValue;
using workbook::readSheet;

namespace {

QJsonValue jsonCell(const char* type, const QJsonValue& v) {
    return QJsonObject{{"t", type}, {"v", v}};
}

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
