// Each kind of workbook the program writes (McuData, SmData, BatParamFile.xlsx,
// BatRunFile.xlsx), written by the program's own code, read by two independent readers:
// openpyxl and LibreOffice headless. Every cell must come back as written: texts and kinds
// exactly, numbers exactly through openpyxl and to the 15 significant digits that
// LibreOffice prints.
#include "conversion.h"
#include "libreOffice.h"
#include "mcuDataLog.h"
#include "openpyxl.h"
#include "paramOutputs.h"
#include "runFileConversion.h"
#include "smDataLog.h"
#include "workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>

using namespace sourcemeter;

using workbook::CellValue;
using Grid = std::vector<std::vector<CellValue>>; // [row - 1][column - 1]

namespace {

struct Kind {
    std::string name;
    std::string path;
    Grid cells;
};

Kind mcuDataKind(const std::string& folder) {
    mcu::McuDataLog log("2026-12-24-21-45");
    const std::vector<std::vector<int>> frames = {
        {3700, -500, 3690, -498, 25, 955, 1000, 0, -5, 3100, 3000, 2900, 2800, 3050,
         4100, 0, 1000, 7, 9, -1, -32768, 32767, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8},
        {4200, 1860, 4190, 1850, -20, -1, 1, 999, 1001, 3100, 3100, 3100, 3100, 3100,
         4200, -1000, 32767, -32768, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    Kind k{"McuData", {}, {}};
    Grid& g = k.cells;
    g.emplace_back();
    for (int c = 1; c <= mcu::frameWords + 1; ++c)
        g.back().push_back(CellValue::text(mcu::logHeading(c)));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        mcu::FrameWords w{};
        for (int j = 0; j < mcu::frameWords; ++j)
            w[std::size_t(j)] = std::int16_t(frames[i][std::size_t(j)]);
        log.append(w);
        g.emplace_back();
        g.back().push_back(CellValue::integer(std::int64_t(i)));
        for (int j = 0; j < mcu::frameWords; ++j)
            g.back().push_back(mcu::isScaled(j) ? CellValue::real(w[std::size_t(j)] / 10.0)
                                                : CellValue::integer(w[std::size_t(j)]));
    }
    k.path = log.save(folder).at(0);
    return k;
}

Kind smDataKind(const std::string& folder) {
    SmDataLog log(folder);
    const std::vector<std::pair<double, double>> samples = {
        {3712.4, -1500.1}, {4350.0, 0.0}, {0.1 + 0.2, -0.0}, {DBL_MAX, -DBL_MAX}, {5e-324, 1e-05}};
    Kind k{"SmData", {}, {{CellValue::text("Time stamp"), CellValue::text("VCELL(mV)"),
                           CellValue::text("ICELL(mA)")}}};
    std::int64_t t = 0;
    for (const auto& [v, i] : samples) {
        log.addRow(v, i, 1);
        k.cells.push_back({CellValue::integer(t++), CellValue::real(v), CellValue::real(i)});
    }
    const SmDataLog::SaveResult r = log.excelSave();
    EXPECT_EQ(r.kind, SmDataLog::SaveResult::Kind::Saved) << r.error;
    k.path = r.path;
    return k;
}

Grid gridOf(const conversion::CellGrid& sheet, int columns) {
    Grid g;
    for (int r = 1; r <= sheet.lastRow(); ++r) {
        g.emplace_back();
        for (int c = 1; c <= columns; ++c)
            g.back().push_back(sheet.cell(r, c));
    }
    return g;
}

// The conversion writes the workbook; the expected cells are the same sheet built by the
// conversion's own functions from the same input.
Kind paramKind(const std::string& folder) {
    using conversion::Number;
    const std::vector<conversion::ResultRow> rows = {
        {Number::whole(0), Number::real(4.1652), Number::whole(1), Number::real(0)},
        {Number::real(0.06234), Number::real(4.0816), Number::real(0.9), Number::real(-1116.0)},
        {Number::real(0.05871), Number::real(4.0121), Number::real(0.8), Number::real(-2232.0)},
    };
    const conversion::CellGrid sheet = conversion::paramSheet(rows, -11160.0);
    Kind k{"BatParamFile", folder + "/param-BatParamFile.xlsx", gridOf(sheet, 6)};
    sheet.save(k.path);
    return k;
}

Kind runFileKind(const std::string& folder) {
    conversion::LogReadings readings;
    readings.vcell_mV = {3700.0, 3712.5, 3699.4, 4350.0};
    readings.icell_mA = {-1500.0, -1500.4, 2.5, -0.5};
    const conversion::RunFile runFile = conversion::buildRunFile(readings, 1);
    const conversion::CellGrid sheet = conversion::runFileSheet(runFile.pairs);
    Kind k{"BatRunFile", folder + "/run-BatRunFile.xlsx", gridOf(sheet, 2)};
    sheet.save(k.path);
    return k;
}

std::vector<Kind> allKinds(const std::string& folder) {
    return {mcuDataKind(folder), smDataKind(folder), paramKind(folder), runFileKind(folder)};
}

void expectOpenpyxlCell(const QJsonValue& got, const CellValue& want, const std::string& where) {
    SCOPED_TRACE(where);
    switch (want.kind()) {
    case CellValue::Kind::Empty:
        EXPECT_TRUE(got.isNull());
        break;
    case CellValue::Kind::Text:
        EXPECT_EQ(got["t"].toString(), "s");
        EXPECT_EQ(got["v"].toString().toStdString(), want.asText());
        break;
    case CellValue::Kind::Integer:
        EXPECT_EQ(got["t"].toString(), "i");
        EXPECT_EQ(got["v"].toDouble(), double(want.asInteger()));
        break;
    case CellValue::Kind::Double:
        EXPECT_EQ(got["t"].toString(), "f");
        EXPECT_EQ(got["v"].toDouble(), want.asNumber());
        break;
    }
}

std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

void expectCsvCell(const std::string& got, const CellValue& want, const std::string& where) {
    SCOPED_TRACE(where + " '" + got + "'");
    switch (want.kind()) {
    case CellValue::Kind::Empty:
        EXPECT_EQ(got, "");
        break;
    case CellValue::Kind::Text:
        EXPECT_EQ(got, want.asText());
        break;
    case CellValue::Kind::Integer:
        EXPECT_EQ(got, std::to_string(want.asInteger()));
        break;
    case CellValue::Kind::Double: {
        // LibreOffice prints 15 significant digits (and -0 as 0); its text may round DBL_MAX
        // past the largest double, so compare in long double.
        char* end = nullptr;
        const long double v = std::strtold(got.c_str(), &end);
        ASSERT_EQ(end, got.c_str() + got.size());
        const long double w = want.asNumber();
        EXPECT_LE(std::fabs(v - w), std::fabs(w) * 1e-14L + 1e-300L) << double(w);
        break;
    }
    }
}

} // namespace

TEST(WorkbookKinds, OpenpyxlReadsEveryCellAsWritten) {
    QTemporaryDir dir;
    for (const Kind& k : allKinds(dir.path().toStdString())) {
        SCOPED_TRACE(k.name);
        const QJsonObject book = testsupport::readWithOpenpyxl(QString::fromStdString(k.path));
        ASSERT_EQ(book["sheets"].toArray(), QJsonArray{"Sheet"});
        const QJsonArray rows = book["cells"].toObject()["Sheet"].toArray();
        ASSERT_EQ(rows.size(), int(k.cells.size()));
        for (std::size_t r = 0; r < k.cells.size(); ++r) {
            const QJsonArray row = rows[int(r)].toArray();
            ASSERT_EQ(row.size(), int(k.cells[r].size())) << "row " << r + 1;
            for (std::size_t c = 0; c < k.cells[r].size(); ++c)
                expectOpenpyxlCell(row[int(c)], k.cells[r][c],
                                   workbook::columnName(int(c + 1)) + std::to_string(r + 1));
        }
    }
}

TEST(WorkbookKinds, OurReaderReadsEveryCellAsWritten) {
    QTemporaryDir dir;
    for (const Kind& k : allKinds(dir.path().toStdString())) {
        SCOPED_TRACE(k.name);
        const workbook::SheetData sheet = workbook::readSheet(k.path, "Sheet");
        ASSERT_EQ(sheet.lastRow(), int(k.cells.size()));
        for (std::size_t r = 0; r < k.cells.size(); ++r)
            for (std::size_t c = 0; c < k.cells[r].size(); ++c) {
                const CellValue got = sheet.cell(int(r + 1), int(c + 1));
                const CellValue& want = k.cells[r][c];
                ASSERT_EQ(got.kind(), want.kind()) << r + 1 << "," << c + 1;
                if (want.kind() == CellValue::Kind::Double) {
                    EXPECT_EQ(got.asNumber(), want.asNumber());
                    EXPECT_EQ(std::signbit(got.asNumber()), std::signbit(want.asNumber()));
                } else {
                    EXPECT_EQ(got, want);
                }
            }
    }
}

// One LibreOffice start converts one workbook of each kind.
TEST(WorkbookKinds, LibreOfficeReadsEveryCellAsWritten) {
    const QString soffice = testsupport::findLibreOffice();
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed; bash scripts/setup.sh installs it";
    QTemporaryDir dir, csv;
    const std::vector<Kind> kinds = allKinds(dir.path().toStdString());
    QStringList files;
    for (const Kind& k : kinds)
        files << QString::fromStdString(k.path);
    QString output;
    ASSERT_TRUE(testsupport::convertWithLibreOffice(
        soffice, files, "csv:Text - txt - csv (StarCalc):44,34,76", csv.path(), &output));
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const QString base = QFileInfo(QString::fromStdString(k.path)).completeBaseName();
        QFile f(csv.filePath(base + ".csv"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString() << "\n"
                                                 << output.toStdString();
        const QList<QByteArray> lines = f.readAll().split('\n');
        std::vector<std::string> rows;
        for (const QByteArray& l : lines)
            if (!l.isEmpty())
                rows.push_back(QString::fromUtf8(l).remove('\r').toStdString());
        ASSERT_EQ(rows.size(), k.cells.size());
        for (std::size_t r = 0; r < k.cells.size(); ++r) {
            const std::vector<std::string> fields = csvFields(rows[r]);
            ASSERT_GE(fields.size(), k.cells[r].size()) << rows[r];
            for (std::size_t c = 0; c < k.cells[r].size(); ++c)
                expectCsvCell(fields[c], k.cells[r][c],
                              workbook::columnName(int(c + 1)) + std::to_string(r + 1));
            for (std::size_t c = k.cells[r].size(); c < fields.size(); ++c)
                EXPECT_EQ(fields[c], "") << "beyond the sheet, row " << r + 1;
        }
    }
}
