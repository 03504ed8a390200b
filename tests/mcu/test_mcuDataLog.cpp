// The McuData log file and the run file read back from it.
#include "logParts.h"
#include "mcuDataLog.h"
#include "mcuLogCheck.h"
#include "mcuLogStore.h"
#include "openpyxl.h"
#include "restrictedFolder.h"
#include "runFile.h"
#include "workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using mcu::FrameWords;
using mcu::McuDataLog;

namespace {

FrameWords frame(int counter) {
    FrameWords f{};
    for (int k = 0; k < 32; ++k)
        f[std::size_t(k)] = std::int16_t(counter * 7 + k);
    f[1] = std::int16_t(3700 - counter);
    f[2] = -500;
    f[5] = 25;
    f[6] = 955;
    f[9] = 1000;
    f[21] = -5;
    return f;
}

QStringList files(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(McuDataLog, WritesHeadingsSequenceNumbersAndTypedValues) {
    QTemporaryDir dir;
    McuDataLog log("2021-06-30-09-05");
    EXPECT_EQ(log.sheetTitle(), "2021-06-30-09-05-McuData");
    EXPECT_EQ(log.lineCount(), 2);
    FrameWords shortFrame{};
    shortFrame[0] = 7;
    shortFrame[1] = 3650;
    log.append(frame(0));
    log.append(shortFrame);
    log.append(frame(2));
    EXPECT_EQ(log.lineCount(), 5);
    const auto written = log.save(dir.path().toStdString());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(files(dir), QStringList{"2021-06-30-09-05-McuData.xlsx"});

    const auto rows = mcutest::readMcuLog(dir.filePath("2021-06-30-09-05-McuData.xlsx"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], frame(0));
    EXPECT_EQ(rows[1], shortFrame);
    EXPECT_EQ(rows[2], frame(2));

    // The cell kinds themselves: 95.5 and -0.5 are doubles, 3700 an integer.
    const QJsonArray row2 =
        testsupport::readWithOpenpyxl(dir.filePath("2021-06-30-09-05-McuData.xlsx"))["cells"]
            .toObject()["Sheet"]
            .toArray()[1]
            .toArray();
    EXPECT_EQ(row2[0].toObject()["v"].toInt(), 0);      // A2
    EXPECT_EQ(row2[2].toObject()["t"].toString(), "i"); // C: VCELL
    EXPECT_EQ(row2[2].toObject()["v"].toInt(), 3700);
    EXPECT_EQ(row2[7].toObject()["t"].toString(), "f"); // H: NomSOC
    EXPECT_DOUBLE_EQ(row2[7].toObject()["v"].toDouble(), 95.5);
    EXPECT_DOUBLE_EQ(row2[22].toObject()["v"].toDouble(), -0.5); // W: DeltaSOC
    // Whole scaled values stay doubles: 100.0 in K2, and the short frame's fill in row 3 is
    // 0.0 in the scaled columns and the integer 0 elsewhere.
    EXPECT_EQ(row2[10].toObject()["t"].toString(), "f"); // K: SOH
    EXPECT_DOUBLE_EQ(row2[10].toObject()["v"].toDouble(), 100.0);
    const QJsonArray row3 =
        testsupport::readWithOpenpyxl(dir.filePath("2021-06-30-09-05-McuData.xlsx"))["cells"]
            .toObject()["Sheet"]
            .toArray()[2]
            .toArray();
    for (int column : {7, 8, 9, 10, 17, 18, 22, 23})
        EXPECT_EQ(row3[column].toObject()["t"].toString(), "f") << column;
    EXPECT_EQ(row3[3].toObject()["t"].toString(), "i"); // D: ICELL fill
    EXPECT_EQ(row3[3].toObject()["v"].toInt(), 0);
}

TEST(McuDataLog, AnEmptyLogWritesNothingAndNamesNeverRepeat) {
    QTemporaryDir dir;
    McuDataLog empty("2021-06-30-09-05");
    EXPECT_TRUE(empty.save(dir.path().toStdString()).empty());
    EXPECT_TRUE(files(dir).isEmpty());

    QFile existing(dir.filePath("2021-06-30-09-05-McuData.xlsx"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();
    for (int i = 0; i < 2; ++i) {
        McuDataLog log("2021-06-30-09-05");
        log.append(frame(i));
        log.save(dir.path().toStdString());
    }
    EXPECT_EQ(files(dir),
              (QStringList{"2021-06-30-09-05-McuData-2.xlsx", "2021-06-30-09-05-McuData-3.xlsx",
                           "2021-06-30-09-05-McuData.xlsx"}));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "kept");
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    EXPECT_EQ(mcutest::readMcuLog(dir.filePath("2021-06-30-09-05-McuData-3.xlsx")).at(0), frame(1));
}

// The file gets the permissions of an ordinary save (0666 less the umask), not those of a
// private temporary file.
TEST(McuDataLog, TheFileHasTheUsualPermissions) {
    const mode_t mask = ::umask(022);
    QTemporaryDir dir;
    McuDataLog log("2021-06-30-09-05");
    log.append(frame(0));
    const std::vector<std::string> written = log.save(dir.path().toStdString());
    ::umask(mask);
    ASSERT_EQ(written.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(written[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(McuDataLog, ALogLongerThanASheetGoesOnInFurtherFiles) {
    QTemporaryDir dir;
    McuDataLog log("2021-06-30-09-05");
    log.setRowsPerFile(4);
    for (int i = 0; i < 10; ++i)
        log.append(frame(i));
    EXPECT_EQ(log.save(dir.path().toStdString()).size(), 3u);
    EXPECT_EQ(files(dir), (QStringList{"2021-06-30-09-05-McuData-part2.xlsx",
                                       "2021-06-30-09-05-McuData-part3.xlsx",
                                       "2021-06-30-09-05-McuData.xlsx"}));
    const auto first = mcutest::readMcuLog(dir.filePath("2021-06-30-09-05-McuData.xlsx"), 0);
    const auto second = mcutest::readMcuLog(dir.filePath("2021-06-30-09-05-McuData-part2.xlsx"), 4);
    const auto third = mcutest::readMcuLog(dir.filePath("2021-06-30-09-05-McuData-part3.xlsx"), 8);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(second[0], frame(4));
    EXPECT_EQ(third[1], frame(9));
    EXPECT_TRUE(log.fullySaved());
}

// Two long logs of one minute: the second's first file goes to "-2", and its parts are named
// after that file, so that the one lister finds each log whole and neither takes the other's.
TEST(McuDataLog, PartsAreNamedAfterWhereTheFirstFileWasPlaced) {
    QTemporaryDir dir;
    std::vector<std::vector<std::string>> logs;
    for (int n = 0; n < 2; ++n) {
        McuDataLog log("2021-06-30-09-05");
        log.setRowsPerFile(2);
        for (int i = 0; i < 5; ++i)
            log.append(frame(10 * n + i));
        logs.push_back(log.save(dir.path().toStdString()));
    }
    const std::string folder = dir.path().toStdString() + "/2021-06-30-09-05-McuData";
    EXPECT_EQ(logs[1], (std::vector<std::string>{folder + "-2.xlsx", folder + "-2-part2.xlsx",
                                                  folder + "-2-part3.xlsx"}));
    for (const auto& written : logs) {
        EXPECT_EQ(common::logFiles(written[0]), written);
        EXPECT_EQ(common::logFiles(written[2]), written);
    }
    EXPECT_EQ(mcutest::readMcuLog(QString::fromStdString(logs[1][2]), 4).at(0), frame(14));
}

TEST(McuDataLog, HoldsAboutSixtyFourBytesPerFrame) {
    McuDataLog log("x");
    for (int i = 0; i < 100000; ++i)
        log.append(frame(i));
    const double perFrame = double(log.memoryBytes()) / 100000.0;
    EXPECT_GE(perFrame, 64.0);
    EXPECT_LT(perFrame, 66.0);
    EXPECT_EQ(log.row(77777), frame(77777));
}

TEST(McuLogStore, AFailedSaveKeepsTheRowsForTheNextClose) {
    QTemporaryDir dir;
    const std::string missing = dir.filePath("not-yet").toStdString();
    int minute = 0;
    mcu::McuLogStore store([&] { return "2021-06-30-09-0" + std::to_string(minute++); });

    store.excelInit(1);
    ASSERT_TRUE(store.append(1, frame(1)));
    ASSERT_TRUE(store.append(1, frame(2)));
    const std::string firstTitle = store.sheetTitle();
    auto result = store.saveClosedLog(missing);
    EXPECT_NE(result.error.find("cannot create a file in"), std::string::npos)
        << result.error;
    EXPECT_TRUE(result.written.empty());
    EXPECT_EQ(result.rowsKept, 2u);
    EXPECT_EQ(store.keptLogs(), 1u);
    // The fresh log belongs to no link: a late row of the closed one is refused.
    EXPECT_FALSE(store.append(1, frame(3)));

    store.excelInit(2);
    ASSERT_TRUE(store.append(2, frame(4)));
    const std::string secondTitle = store.sheetTitle();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(missing)));
    result = store.saveClosedLog(missing);
    EXPECT_TRUE(result.error.empty()) << result.error;
    ASSERT_EQ(result.written.size(), 2u);
    EXPECT_EQ(result.written[0], missing + "/" + firstTitle + ".xlsx");
    EXPECT_EQ(result.written[1], missing + "/" + secondTitle + ".xlsx");
    EXPECT_EQ(mcutest::readMcuLog(QString::fromStdString(result.written[0])),
              (std::vector<FrameWords>{frame(1), frame(2)}));
    EXPECT_EQ(store.keptLogs(), 0u);
}

TEST(McuLogStore, RowsGoOnlyToTheLogOfTheirLink) {
    mcu::McuLogStore store([] { return std::string("s"); });
    EXPECT_FALSE(store.append(0, frame(0)));
    store.excelInit(5);
    EXPECT_FALSE(store.append(4, frame(0)));
    EXPECT_TRUE(store.append(5, frame(0)));
    store.excelInit(6); // the open phase of the next link drops the rows
    EXPECT_EQ(store.rowCount(), 0u);
    EXPECT_FALSE(store.append(5, frame(1)));
}

// ---------------------------------------------------------------- run files

TEST(RunFile, ALogOfThisProgramReplaysItsColumnsUnchanged) {
    QTemporaryDir dir;
    McuDataLog log("2021-06-30-09-05");
    FrameWords a = frame(0), b = frame(1);
    a[1] = 3700, a[2] = -500, a[5] = 25;
    b[1] = -32768, b[2] = 32767, b[5] = -128;
    log.append(a);
    log.append(b);
    const auto path = log.save(dir.path().toStdString()).at(0);
    const auto rows = mcu::readRunFile(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (mcu::ReplayRecord{3700, -500, 25}));
    EXPECT_EQ(rows[1], (mcu::ReplayRecord{-32768, 32767, -128}));
}

TEST(RunFile, TheRecordForARowIsTheSpecifiedBytes) {
    const auto bytes = mcu::encodeReplayRecord({3700, -500, 25});
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin(), bytes.end())),
              (std::vector<std::uint8_t>{0x5A, 0x5A, 0x74, 0x0E, 0x0C, 0xFE, 0x19}));
    const auto extremes = mcu::encodeReplayRecord({-32768, 32767, -1});
    EXPECT_EQ((std::vector<std::uint8_t>(extremes.begin(), extremes.end())),
              (std::vector<std::uint8_t>{0x5A, 0x5A, 0x00, 0x80, 0xFF, 0x7F, 0xFF}));
}

namespace {
// A run file with one data row whose columns C, D and G hold the given openpyxl cells.
QJsonObject runFileBook(const QJsonValue& v, const QJsonValue& i, const QJsonValue& t,
                        const char* sheet = "Sheet") {
    auto num = [](double x) { return QJsonObject{{"t", "f"}, {"v", x}}; };
    QJsonArray header, row;
    for (int c = 1; c <= 33; ++c)
        header.append(QJsonObject{{"t", "s"}, {"v", QString::fromStdString(mcu::logHeading(c))}});
    for (int c = 1; c <= 33; ++c)
        row.append(num(c));
    row[2] = v;
    row[3] = i;
    row[6] = t;
    QJsonArray good;
    for (int c = 1; c <= 33; ++c)
        good.append(num(c));
    return QJsonObject{{"cells", QJsonObject{{sheet, QJsonArray{header, good, row}}}}};
}
QJsonObject n(double x) {
    return QJsonObject{{"t", "f"}, {"v", x}};
}
QJsonObject s(const char* x) {
    return QJsonObject{{"t", "s"}, {"v", x}};
}
} // namespace

TEST(RunFile, ValuesThatDoNotFitARecordFailTheWholeLoad) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QJsonObject book;
        bool loads;
    };
    const Case cases[] = {
        {"whole numbers stored as floats", runFileBook(n(3700.0), n(-500.0), n(25.0)), true},
        {"extremes", runFileBook(n(-32768), n(32767), n(-128)), true},
        {"fraction", runFileBook(n(3700.5), n(-500), n(25)), false},
        {"empty cell", runFileBook(QJsonValue::Null, n(-500), n(25)), false},
        {"text", runFileBook(n(3700), s("-500"), n(25)), false},
        {"voltage too high", runFileBook(n(32768), n(-500), n(25)), false},
        {"current too low", runFileBook(n(3700), n(-32769), n(25)), false},
        {"temperature too high", runFileBook(n(3700), n(-500), n(128)), false},
        {"temperature too low", runFileBook(n(3700), n(-500), n(-129)), false},
        {"no sheet named Sheet", runFileBook(n(3700), n(-500), n(25), "Data"), false},
    };
    int index = 0;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString("case%1.xlsx").arg(index++));
        ASSERT_TRUE(testsupport::writeWithOpenpyxl(path, c.book)) << c.name;
        if (c.loads) {
            const auto rows = mcu::readRunFile(path.toStdString());
            EXPECT_EQ(rows.size(), 2u) << c.name;
            EXPECT_EQ(rows[0], (mcu::ReplayRecord{3, 4, 7})) << c.name;
        } else {
            EXPECT_THROW(mcu::readRunFile(path.toStdString()), mcu::RunFileError) << c.name;
        }
    }
    const QString text = dir.filePath("text.xlsx");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a workbook");
    f.close();
    EXPECT_THROW(mcu::readRunFile(text.toStdString()), mcu::RunFileError);
    EXPECT_THROW(mcu::readRunFile(dir.filePath("missing.xlsx").toStdString()), mcu::RunFileError);
}

TEST(RunFile, OnlyTheHeadingRowGivesNoRows) {
    QTemporaryDir dir;
    McuDataLog log("t");
    log.append(frame(0));
    const auto path = log.save(dir.path().toStdString()).at(0);
    // A heading-only sheet written by openpyxl.
    QJsonArray header;
    for (int c = 1; c <= 33; ++c)
        header.append(QJsonObject{{"t", "s"}, {"v", QString::fromStdString(mcu::logHeading(c))}});
    const QString headingOnly = dir.filePath("heading.xlsx");
    ASSERT_TRUE(testsupport::writeWithOpenpyxl(
        headingOnly, QJsonObject{{"cells", QJsonObject{{"Sheet", QJsonArray{QJsonValue(header)}}}}}));
    EXPECT_TRUE(mcu::readRunFile(headingOnly.toStdString()).empty());
    EXPECT_EQ(mcu::readRunFile(path).size(), 1u);
}

// Where the McuData save cannot go (a full disk, a folder that takes no file): a clear cause,
// no file, every row kept; once the trap is gone the next save writes them and tells the
// journal hook.
TEST(McuLogStore, AFullDiskOrAFrozenFolderKeepsEveryRow) {
    struct Trap {
        const char* name;
        const char* cause;
    };
    const Trap traps[] = {{"full disk", "No space left on device"},
                          {"folder that takes no file", "Operation not permitted"}};
    for (const Trap& t : traps) {
        SCOPED_TRACE(t.name);
        QTemporaryDir dir;
        std::unique_ptr<testsupport::SmallDisk> disk;
        std::unique_ptr<testsupport::FrozenFolder> frozen;
        std::string folder, skip;
        if (std::string(t.name) == "full disk") {
            disk = std::make_unique<testsupport::SmallDisk>(dir.path().toStdString(), "64k");
            folder = disk->path();
            skip = disk->unavailable();
        } else {
            frozen = std::make_unique<testsupport::FrozenFolder>(dir.path().toStdString());
            folder = frozen->path();
            skip = frozen->unavailable();
        }
        if (!skip.empty()) {
            std::printf("[ SKIPPED  ] %s: %s\n", t.name, skip.c_str());
            continue;
        }
        mcu::McuLogStore store([] { return std::string("2021-06-30-09-05"); });
        std::vector<workbook::LogPlaced> told;
        store.setPlacedHook([&](const workbook::LogPlaced& p) { told.push_back(p); });
        store.excelInit(1);
        for (int i = 0; i < 5000; ++i)
            store.append(1, frame(i));
        auto result = store.saveClosedLog(folder);
        EXPECT_NE(result.error.find(t.cause), std::string::npos) << result.error;
        EXPECT_EQ(result.rowsKept, 5000u);
        EXPECT_TRUE(testsupport::folderEntries(folder).empty());
        EXPECT_TRUE(told.empty());

        disk.reset();
        frozen.reset();
        result = store.saveKeptLogs(folder);
        ASSERT_TRUE(result.error.empty()) << result.error;
        ASSERT_EQ(result.placed.size(), 1u);
        EXPECT_EQ(result.placed[0].rows, 5000);
        EXPECT_EQ(mcutest::readMcuLog(QString::fromStdString(result.written[0])).size(), 5000u);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].stem, "2021-06-30-09-05-McuData");
        EXPECT_EQ(told[0].rows, 5000);
        EXPECT_EQ(told[0].lastFile, result.written[0]);
    }
}

// A symlink or a folder under the log's name is left alone; the log goes to the -2 name.
TEST(McuDataLog, APlantedLinkOrFolderUnderItsNameIsLeftAlone) {
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "symlink" : "folder");
        QTemporaryDir dir, elsewhere;
        const QString outside = elsewhere.filePath("outside.txt");
        {
            QFile f(outside);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("outside");
        }
        McuDataLog log("2021-06-30-09-05");
        log.append(frame(1));
        const QString taken = dir.filePath("2021-06-30-09-05-McuData.xlsx");
        if (link)
            ASSERT_TRUE(QFile::link(outside, taken));
        else
            ASSERT_TRUE(QDir().mkdir(taken));
        const auto written = log.save(dir.path().toStdString());
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0], dir.filePath("2021-06-30-09-05-McuData-2.xlsx").toStdString());
        EXPECT_EQ(mcutest::readMcuLog(QString::fromStdString(written[0])),
                  std::vector<FrameWords>{frame(1)});
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("outside"));
        EXPECT_TRUE(link ? QFileInfo(taken).isSymLink() : QFileInfo(taken).isDir());
    }
}
