// The two conversions from a log file to their output files and status texts.
#include "conversion.h"
#include "fileStamp.h"
#include "logFiles.h"
#include "openpyxl.h"
#include "paramOutputs.h"
#include "restrictedFolder.h"
#include "runFileConversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <ctime>
#include <gtest/gtest.h>

using namespace convtest;

namespace {

using Texts = std::vector<std::string>;

struct ConversionRun {
    bool ok;
    Texts texts;
};

ConversionRun runParam(const QString& log, const QString& outDir) {
    ConversionRun r{};
    r.ok = conversion::paramFileConversion(
        log.toStdString(), [&](const std::string& t) { r.texts.push_back(t); },
        outDir.toStdString());
    return r;
}

ConversionRun runRunFile(const QString& log, const QString& outDir) {
    ConversionRun r{};
    r.ok = conversion::runFileConversion(
        log.toStdString(), [&](const std::string& t) { r.texts.push_back(t); },
        outDir.toStdString());
    return r;
}

Record pulseRecord() {
    Record r;
    r.sample(4100.2, 0).sample(4101.1, -1.0);
    r.hold(3, 3880.4, -1000.3);
    r.ramp(40, 3950, 4050, -0.9);
    r.hold(3, 3800.6, -1999.8);
    r.ramp(40, 3850, 3950, -1.1);
    r.hold(3, 3700.2, -2000.1);
    r.ramp(30, 3750, 3850, -1.0);
    r.log = tenths(r.log);
    return r;
}

QJsonArray sheetRows(const QJsonObject& book) {
    return book["cells"].toObject()["Sheet"].toArray();
}

class ConversionFiles : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(in_.isValid());
        ASSERT_TRUE(out_.isValid());
    }
    QString inPath(const QString& name) const { return in_.filePath(name); }
    QTemporaryDir in_, out_;
};

} // namespace

TEST_F(ConversionFiles, ParamFileConversionWritesWorkbookAndTable) {
    const Record r = pulseRecord();
    writeSmDataLog(inPath("a-SmData.xlsx").toStdString(), r.log);
    const ConversionRun run = runParam(inPath("a-SmData.xlsx"), out_.path());
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.texts, Texts{"ParamFile creation success!"});
    const QStringList xlsx = outputsIn(out_.path(), "-BatParamFile.xlsx");
    const QStringList txt = outputsIn(out_.path(), "-BatParamFile.txt");
    ASSERT_EQ(xlsx.size(), 1);
    ASSERT_EQ(txt.size(), 1);
    EXPECT_EQ(filesIn(out_.path()).size(), 2);

    // The files hold what the plain functions make of the same readings.
    const auto extraction = conversion::extractCircuitParams(r.log);
    ASSERT_EQ(extraction.outPutData.size(), 4u);
    const conversion::CellGrid sheet =
        conversion::paramSheet(extraction.outPutData, extraction.Qmax);
    EXPECT_EQ(readAll(out_.filePath(txt[0])),
              conversion::tableText(conversion::buildTables(sheet)));

    const QJsonObject book = testsupport::readWithOpenpyxl(out_.filePath(xlsx[0]));
    EXPECT_EQ(book["sheets"].toArray(), QJsonArray{"Sheet"});
    const QJsonArray rows = sheetRows(book);
    ASSERT_EQ(rows.size(), 5);
    const QStringList headings = {QString::fromUtf8("sumResistor(\u03A9)"),
                                  "sumCapcitorFactor",
                                  "ocv(mV)",
                                  "soc(%)",
                                  "Quse(mAh)",
                                  "Qmax(mAh)"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(rows[0].toArray()[c].toObject()["v"].toString(), headings[c]);
    for (int r = 2; r <= 5; ++r) {
        for (int c = 1; c <= 6; ++c) {
            const QJsonValue cell = rows[r - 1].toArray()[c - 1];
            const workbook::CellValue& expected = sheet.cell(r, c);
            if (expected.isEmpty())
                EXPECT_TRUE(cell.isNull()) << r << "," << c;
            else
                EXPECT_DOUBLE_EQ(cell.toObject()["v"].toDouble(), expected.asNumber())
                    << r << "," << c;
        }
    }
    EXPECT_EQ(rows[1].toArray()[3].toObject()["t"].toString(), "i"); // SOC 1 of the first row
}

TEST_F(ConversionFiles, RunFileConversionWritesTextAndWorkbook) {
    Record r;
    r.sample(3600.0, -5.0); // row 0: in neither output
    r.sample(3712.5, -1500.4).sample(999.4, -0.5).sample(10050.0, 2.5).sample(4200.0, 1800.0);
    writeSmDataLog(inPath("b-SmData.xlsx").toStdString(), r.log);
    const ConversionRun run = runRunFile(inPath("b-SmData.xlsx"), out_.path());
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.texts, (Texts{"RunFile creation success!", "SumDHG = -0.4, SumCHG = 0.5"}));
    const QStringList txt = outputsIn(out_.path(), "-BatRunFile.txt");
    const QStringList xlsx = outputsIn(out_.path(), "-BatRunFile.xlsx");
    ASSERT_EQ(txt.size(), 1);
    ASSERT_EQ(xlsx.size(), 1);
    EXPECT_EQ(readAll(out_.filePath(txt[0])), "#include \"Gauge_UserConfig.h\"\n"
                                              "#define DATA_RUN_FILE (4)\n"
                                              "const int16_t i16BattRunFile[] = {\n"
                                              "-1500,3712,\n"
                                              "0,999,\n"
                                              "2,10050,\n"
                                              "1800,4200,\n"
                                              "};");

    // Voltages outside 1000..9999 mV come back whole, as whole numbers.
    const QJsonArray rows = sheetRows(testsupport::readWithOpenpyxl(out_.filePath(xlsx[0])));
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].toArray()[0].toObject()["v"].toString(), "Icell_mA");
    EXPECT_EQ(rows[0].toArray()[1].toObject()["v"].toString(), "Vcell_mV");
    const std::vector<std::pair<int, int>> expected = {
        {-1500, 3712}, {0, 999}, {2, 10050}, {1800, 4200}};
    for (int k = 0; k < 4; ++k) {
        const QJsonArray row = rows[k + 1].toArray();
        ASSERT_EQ(row.size(), 2);
        EXPECT_EQ(row[0].toObject()["t"].toString(), "i");
        EXPECT_EQ(row[1].toObject()["t"].toString(), "i");
        EXPECT_EQ(row[0].toObject()["v"].toInt(), expected[std::size_t(k)].first);
        EXPECT_EQ(row[1].toObject()["v"].toInt(), expected[std::size_t(k)].second);
    }
}

TEST_F(ConversionFiles, EmptyLogGivesAnEmptyRunFile) {
    writeSmDataLog(inPath("c-SmData.xlsx").toStdString(), {});
    const ConversionRun run = runRunFile(inPath("c-SmData.xlsx"), out_.path());
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.texts, (Texts{"RunFile creation success!", "SumDHG = 0.0, SumCHG = 0.0"}));
    const QStringList txt = outputsIn(out_.path(), "-BatRunFile.txt");
    ASSERT_EQ(txt.size(), 1);
    EXPECT_NE(readAll(out_.filePath(txt[0])).find("#define DATA_RUN_FILE (0)\n"),
              std::string::npos);
    const QStringList xlsx = outputsIn(out_.path(), "-BatRunFile.xlsx");
    ASSERT_EQ(xlsx.size(), 1);
    EXPECT_EQ(sheetRows(testsupport::readWithOpenpyxl(out_.filePath(xlsx[0]))).size(), 1);
}

TEST_F(ConversionFiles, PathDecidesTheColumns) {
    Record r;
    r.sample(3700, -100).sample(3710, -200);
    ASSERT_TRUE(QDir(in_.path()).mkdir("bench-SmData-2021"));
    const QString inSmFolder = inPath("bench-SmData-2021/2021-06-30-09-05-McuData.xlsx");
    const QString inPlainFolder = inPath("2021-06-30-09-05-McuData.xlsx");
    writeMcuDataLog(inSmFolder.toStdString(), r.log);
    writeMcuDataLog(inPlainFolder.toStdString(), r.log);

    // In a folder named ...SmData... the McuData log is read with columns 2 and 3: the
    // counter (101) as voltage and VCELL (3710) as current.
    QTemporaryDir outSm, outPlain;
    ASSERT_TRUE(runRunFile(inSmFolder, outSm.path()).ok);
    ASSERT_TRUE(runRunFile(inPlainFolder, outPlain.path()).ok);
    const std::string sm =
        readAll(outSm.filePath(outputsIn(outSm.path(), "-BatRunFile.txt").value(0)));
    const std::string plain =
        readAll(outPlain.filePath(outputsIn(outPlain.path(), "-BatRunFile.txt").value(0)));
    EXPECT_NE(sm.find("\n3710,101,\n"), std::string::npos) << sm;
    EXPECT_NE(plain.find("\n-200,3710,\n"), std::string::npos) << plain;
}

// Inputs that give a status text and no output file at all.
struct RefusedCase {
    const char* name;
    bool param;                              // paramFileConversion, else runFileConversion
    std::string (*make)(const QString& dir); // writes the input, returns its path
    std::string text;
};

namespace {

std::string missingFile(const QString& dir) {
    return (dir + "/none-SmData.xlsx").toStdString();
}

std::string notAWorkbook(const QString& dir) {
    const QString path = dir + "/text-SmData.xlsx";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("Time stamp,VCELL(mV),ICELL(mA)\n0,3700,-1\n");
    return path.toStdString();
}

std::string noSheetNamedSheet(const QString& dir) {
    const QString path = dir + "/data-SmData.xlsx";
    QJsonObject cell{{"t", "i"}, {"v", 1}};
    QJsonObject book{
        {"cells", QJsonObject{{"Data", QJsonArray{QJsonValue(QJsonArray{cell, cell, cell})}}}}};
    testsupport::writeWithOpenpyxl(path, book);
    return path.toStdString();
}

std::string logOf(const QString& dir, std::vector<double> mV, std::vector<double> mA) {
    const std::string path = (dir + "/x-SmData.xlsx").toStdString();
    writeSmDataLog(path, {std::move(mV), std::move(mA)});
    return path;
}

std::string noDischarge(const QString& dir) {
    return logOf(dir, {4000, 4000, 4000}, {0, -2.0, 500});
}

std::string firstSampleDischarges(const QString& dir) {
    return logOf(dir, {3900, 4000, 3900}, {-1000, 0, -1000});
}

std::string qmaxZero(const QString& dir) {
    return logOf(dir, {4000, 3900, 4100, 4000}, {0, -1000, 1000, 0});
}

// Row 5 of the sheet has no voltage.
std::string emptyVoltage(const QString& dir) {
    workbook::Workbook book;
    book.setText(1, 1, "Time stamp");
    for (int row = 2; row <= 6; ++row) {
        book.setInteger(row, 1, row - 2);
        if (row != 5)
            book.setDouble(row, 2, 4000);
        book.setDouble(row, 3, row == 3 ? -1000 : 0);
    }
    const std::string path = (dir + "/e-SmData.xlsx").toStdString();
    book.save(path);
    return path;
}

// Row 3 of the sheet holds its current as text.
std::string textCurrent(const QString& dir) {
    workbook::Workbook book;
    book.setText(1, 1, "Time stamp");
    for (int row = 2; row <= 4; ++row) {
        book.setDouble(row, 2, 4000);
        if (row == 3)
            book.setText(row, 3, "-1000.0");
        else
            book.setDouble(row, 3, 0);
    }
    const std::string path = (dir + "/t-SmData.xlsx").toStdString();
    book.save(path);
    return path;
}

} // namespace

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, GivesItsTextAndWritesNothing) {
    const RefusedCase& c = GetParam();
    QTemporaryDir in, out;
    const std::string path = c.make(in.path());
    const ConversionRun run = c.param ? runParam(QString::fromStdString(path), out.path())
                                      : runRunFile(QString::fromStdString(path), out.path());
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.texts, Texts{c.text});
    EXPECT_TRUE(filesIn(out.path()).isEmpty()) << filesIn(out.path()).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Refused,
    testing::Values(
        RefusedCase{"paramMissing", true, missingFile, "Load SmData failed!"},
        RefusedCase{"paramNotWorkbook", true, notAWorkbook, "Load SmData failed!"},
        RefusedCase{"paramNoSheet", true, noSheetNamedSheet, "Load SmData failed!"},
        RefusedCase{"runMissing", false, missingFile, "Load SmData/McuData failed!"},
        RefusedCase{"runNotWorkbook", false, notAWorkbook, "Load SmData/McuData failed!"},
        RefusedCase{"runNoSheet", false, noSheetNamedSheet, "Load SmData/McuData failed!"},
        RefusedCase{"noDischarge", true, noDischarge, "No sample discharges by more than 2 mA!"},
        RefusedCase{"firstSampleDischarges", true, firstSampleDischarges,
                    "input file doesn't meet requirement!"},
        RefusedCase{"qmaxZero", true, qmaxZero, "Qmax is 0, SOC cannot be computed!"},
        RefusedCase{"paramEmptyVoltage", true, emptyVoltage, "Row 5: voltage is empty!"},
        RefusedCase{"paramTextCurrent", true, textCurrent, "Row 3: current is not a number!"},
        RefusedCase{"runEmptyVoltage", false, emptyVoltage, "Row 5: voltage is empty!"},
        RefusedCase{"runTextCurrent", false, textCurrent, "Row 3: current is not a number!"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(ConversionFiles, OutputFolderThatCannotBeWritten) {
    const Record r = pulseRecord();
    writeSmDataLog(inPath("a-SmData.xlsx").toStdString(), r.log);
    const QString missing = out_.filePath("no-such-folder");
    const QRegularExpression paramFail(
        "^Save \\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-BatParamFile\\.xlsx failed!$");
    const QRegularExpression runFail(
        "^Save \\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-BatRunFile\\.txt failed!$");

    const ConversionRun param = runParam(inPath("a-SmData.xlsx"), missing);
    EXPECT_FALSE(param.ok);
    ASSERT_EQ(param.texts.size(), 1u);
    EXPECT_TRUE(paramFail.match(QString::fromStdString(param.texts[0])).hasMatch())
        << param.texts[0];

    const ConversionRun run = runRunFile(inPath("a-SmData.xlsx"), missing);
    EXPECT_FALSE(run.ok);
    ASSERT_EQ(run.texts.size(), 1u);
    EXPECT_TRUE(runFail.match(QString::fromStdString(run.texts[0])).hasMatch()) << run.texts[0];
    EXPECT_TRUE(filesIn(out_.path()).isEmpty());
}

namespace {

// A run file conversion's log of n rows, big enough that its outputs fill a small disk.
Record longRecord(int n) {
    Record r;
    for (long long i = 0; i < n; ++i)
        r.sample(3000.0 + double((i * 7919) % 1200) + 0.1 * double(i % 10),
                 -double((i * 104729) % 3000) - 0.3);
    return r;
}

std::vector<std::string> namesIn(const QString& dir) {
    std::vector<std::string> names;
    for (const QString& n :
         QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        names.push_back(n.toStdString());
    return names;
}

} // namespace

// Each of the four outputs with a symlink or a directory planted under its name (this minute
// and the next, so a minute boundary does not spoil the case): the output goes to the -2
// name, the planted entry and the file behind the link are left as they were.
TEST_F(ConversionFiles, APlantedLinkOrFolderUnderAnOutputNameIsLeftAlone) {
    struct Case {
        bool param;
        const char* suffix;
        bool link;
    };
    const Case cases[] = {
        {true, "-BatParamFile.xlsx", true}, {true, "-BatParamFile.xlsx", false},
        {true, "-BatParamFile.txt", true},  {true, "-BatParamFile.txt", false},
        {false, "-BatRunFile.txt", true},   {false, "-BatRunFile.txt", false},
        {false, "-BatRunFile.xlsx", true},  {false, "-BatRunFile.xlsx", false},
    };
    writeSmDataLog(inPath("a-SmData.xlsx").toStdString(), pulseRecord().log);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + (c.link ? " link" : " folder"));
        QTemporaryDir dir;
        const QString victim = in_.filePath("victim.txt");
        {
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        }
        const std::time_t now = std::time(nullptr);
        QStringList planted;
        for (std::time_t t : {now, now + 60}) {
            const QString name = QString::fromStdString(common::fileStamp(t) + c.suffix);
            planted << name;
            if (c.link)
                ASSERT_TRUE(QFile::link(victim, dir.filePath(name)));
            else
                ASSERT_TRUE(QDir(dir.path()).mkdir(name));
        }
        const ConversionRun run = c.param ? runParam(inPath("a-SmData.xlsx"), dir.path())
                                          : runRunFile(inPath("a-SmData.xlsx"), dir.path());
        EXPECT_TRUE(run.ok);
        EXPECT_EQ(run.texts.front(),
                  c.param ? "ParamFile creation success!" : "RunFile creation success!");
        EXPECT_EQ(readAll(victim), "keep me");
        const QString ext = QString::fromLatin1(c.suffix).section('.', -1);
        const QString base = QString::fromLatin1(c.suffix).section('.', 0, 0);
        const QStringList placed = QDir(dir.path()).entryList({"*" + base + "-2." + ext});
        EXPECT_EQ(placed.size(), 1) << namesIn(dir.path()).size();
        for (const QString& p : planted) {
            const QFileInfo info(dir.filePath(p));
            if (info.exists() || info.isSymLink()) {
                EXPECT_TRUE(c.link ? info.isSymLink() : info.isDir()) << p.toStdString();
            }
        }
    }
}

// A second conversion in the same minute gets -2 names and leaves the first one's files.
TEST_F(ConversionFiles, ASecondConversionInTheSameMinuteGetsNewNames) {
    writeSmDataLog(inPath("a-SmData.xlsx").toStdString(), pulseRecord().log);
    for (int attempt = 0; attempt < 3; ++attempt) {
        QTemporaryDir dir;
        const std::string minute = common::fileStamp();
        ASSERT_TRUE(runRunFile(inPath("a-SmData.xlsx"), dir.path()).ok);
        const std::string firstText =
            readAll(dir.filePath(QString::fromStdString(minute + "-BatRunFile.txt")));
        ASSERT_TRUE(runRunFile(inPath("a-SmData.xlsx"), dir.path()).ok);
        if (common::fileStamp() != minute)
            continue; // the minute turned between the two: try again
        EXPECT_EQ(
            namesIn(dir.path()),
            (std::vector<std::string>{minute + "-BatRunFile-2.txt", minute + "-BatRunFile-2.xlsx",
                                      minute + "-BatRunFile.txt", minute + "-BatRunFile.xlsx"}));
        EXPECT_EQ(readAll(dir.filePath(QString::fromStdString(minute + "-BatRunFile.txt"))),
                  firstText);
        return;
    }
    FAIL() << "three minute boundaries in a row";
}

// A full disk: the run file's text fits but its workbook does not. Nothing of the
// conversion is left, and neither the success text nor the totals are shown.
TEST_F(ConversionFiles, AFullDiskLeavesNoOutputAndNoSuccessText) {
    writeSmDataLog(inPath("big-SmData.xlsx").toStdString(), longRecord(30000).log);
    ASSERT_TRUE(runRunFile(inPath("big-SmData.xlsx"), out_.path()).ok);
    const qint64 textSize =
        QFileInfo(out_.filePath(outputsIn(out_.path(), "-BatRunFile.txt").at(0))).size();
    const qint64 bookSize =
        QFileInfo(out_.filePath(outputsIn(out_.path(), "-BatRunFile.xlsx").at(0))).size();
    ASSERT_GT(bookSize, 16 * 1024);
    // Room for the text and half the workbook, in whole pages.
    const qint64 room = ((textSize + bookSize / 2) / 4096 + 1) * 4096;
    testsupport::SmallDisk disk(in_.path().toStdString(), std::to_string(room));
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    const QString diskPath = QString::fromStdString(disk.path());
    const ConversionRun run = runRunFile(inPath("big-SmData.xlsx"), diskPath);
    EXPECT_FALSE(run.ok);
    ASSERT_EQ(run.texts.size(), 1u);
    EXPECT_NE(run.texts[0].find("-BatRunFile.xlsx failed!"), std::string::npos) << run.texts[0];
    EXPECT_TRUE(namesIn(diskPath).empty());

    // And where nothing fits: the first output fails, for both conversions.
    testsupport::SmallDisk tiny(out_.path().toStdString(), "4k");
    ASSERT_TRUE(tiny.unavailable().empty());
    const QString tinyPath = QString::fromStdString(tiny.path());
    const ConversionRun run2 = runRunFile(inPath("big-SmData.xlsx"), tinyPath);
    ASSERT_EQ(run2.texts.size(), 1u);
    EXPECT_NE(run2.texts[0].find("-BatRunFile.txt failed!"), std::string::npos) << run2.texts[0];
    EXPECT_TRUE(namesIn(tinyPath).empty());
}

// A folder where no file can be created: clear texts, no file.
TEST_F(ConversionFiles, AFolderThatTakesNoFile) {
    writeSmDataLog(inPath("a-SmData.xlsx").toStdString(), pulseRecord().log);
    testsupport::FrozenFolder frozen(out_.path().toStdString());
    if (!frozen.unavailable().empty())
        GTEST_SKIP() << frozen.unavailable();
    const QString path = QString::fromStdString(frozen.path());
    const ConversionRun param = runParam(inPath("a-SmData.xlsx"), path);
    ASSERT_EQ(param.texts.size(), 1u);
    EXPECT_NE(param.texts[0].find("-BatParamFile.xlsx failed!"), std::string::npos)
        << param.texts[0];
    const ConversionRun run = runRunFile(inPath("a-SmData.xlsx"), path);
    ASSERT_EQ(run.texts.size(), 1u);
    EXPECT_NE(run.texts[0].find("-BatRunFile.txt failed!"), std::string::npos) << run.texts[0];
    EXPECT_TRUE(namesIn(path).empty());
}
