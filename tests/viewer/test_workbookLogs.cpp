// Finished logs from workbooks: an SmData log, a McuData log written in parts by the log's
// own writer, their time line, and files that are no such log.
#include "logParts.h"
#include "mcuDataLog.h"
#include "smDataLog.h"
#include "workbook.h"
#include "workbookLogs.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

std::string writeSmLog(const std::string& path, int rows) {
    workbook::Workbook book;
    book.setText(1, 1, "Time stamp");
    book.setText(1, 2, "VCELL(mV)");
    book.setText(1, 3, "ICELL(mA)");
    for (int r = 0; r < rows; ++r) {
        book.setInteger(r + 2, 1, r);
        book.setDouble(r + 2, 2, 3600 + r * 0.5);
        book.setDouble(r + 2, 3, r % 2 ? -930.0 : 0.1);
    }
    book.save(path);
    return path;
}

mcu::FrameWords frame(int i) {
    mcu::FrameWords w{};
    w[0] = std::int16_t(i);
    w[1] = std::int16_t(3000 + i);
    w[2] = std::int16_t(-i);
    w[6] = std::int16_t(1000 - i);
    w[7] = std::int16_t(999 - i);
    w[8] = std::int16_t(998 - i);
    return w;
}

} // namespace

TEST(WorkbookLogs, AnSmDataLogGivesItsRowsOnTheStampsTimeLine) {
    QTemporaryDir dir;
    const std::string file =
        writeSmLog(dir.filePath("2026-12-24-21-45-SmData.xlsx").toStdString(), 50);
    Recording rec;
    EXPECT_EQ(loadWorkbookLog(file, rec, 1.0), Source::Sm);
    ASSERT_EQ(rec.rowCount(Source::Sm), 50u);
    double start;
    ASSERT_TRUE(stampTime("2026-12-24-21-45-SmData.xlsx", &start));
    EXPECT_EQ(rec.times(Source::Sm)[0], start);
    EXPECT_EQ(rec.times(Source::Sm)[49], start + 49000);
    EXPECT_EQ(rec.values(SmVoltage)[49], 3624.5);
    EXPECT_EQ(rec.values(SmCurrent)[1], -930);
    EXPECT_NE(rec.origin(Source::Sm).find("2026-12-24-21-45-SmData.xlsx"), std::string::npos);
}

// The log's writer splits it into parts; the whole log comes back from its first file or
// from any of its parts, in order, with the sequence numbers carrying on.
TEST(WorkbookLogs, AMcuDataLogIsReadWithItsPartsInOrder) {
    QTemporaryDir dir;
    mcu::McuDataLog log("2026-12-24-21-45");
    log.setRowsPerFile(40);
    for (int i = 0; i < 100; ++i)
        log.append(frame(i));
    const std::vector<std::string> written = log.save(dir.path().toStdString());
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(common::logFiles(written[2]), written);

    for (const std::string& given : {written[0], written[1]}) {
        Recording rec;
        EXPECT_EQ(loadWorkbookLog(given, rec, 0.01), Source::Mcu);
        ASSERT_EQ(rec.rowCount(Source::Mcu), 100u);
        const double start = rec.times(Source::Mcu)[0];
        for (int i = 0; i < 100; ++i) {
            EXPECT_NEAR(rec.times(Source::Mcu)[std::size_t(i)], start + i * 10.0, 1e-6);
            EXPECT_EQ(rec.values(McuVoltage)[std::size_t(i)], 3000 + i);
            EXPECT_EQ(rec.values(McuCurrent)[std::size_t(i)], -i);
            EXPECT_DOUBLE_EQ(rec.values(McuNomSoc)[std::size_t(i)], (1000 - i) / 10.0);
            EXPECT_DOUBLE_EQ(rec.values(McuCusSoc)[std::size_t(i)], (999 - i) / 10.0);
            EXPECT_DOUBLE_EQ(rec.values(McuSmoothSoc)[std::size_t(i)], (998 - i) / 10.0);
        }
        EXPECT_NE(rec.origin(Source::Mcu).find("2 more part"), std::string::npos);
    }
}

// An SmData log written in parts by its own writer (150 samples, 100 a file) comes back whole,
// its time stamps carrying on, from either file.
TEST(WorkbookLogs, AnSmDataLogIsReadWithItsParts) {
    QTemporaryDir dir;
    sourcemeter::SmDataLog log(dir.path().toStdString());
    log.setRowsPerFile(100);
    for (int i = 0; i < 150; ++i)
        log.addRow(3600 + i, i % 2 ? -930.0 : 0.5, 2);
    const sourcemeter::SmDataLog::SaveResult saved = log.excelSave();
    ASSERT_EQ(saved.placed.size(), 2u) << saved.error;
    for (const workbook::PlacedFile& given : saved.placed) {
        Recording rec;
        EXPECT_EQ(loadWorkbookLog(given.path, rec, 1.0), Source::Sm);
        ASSERT_EQ(rec.rowCount(Source::Sm), 150u) << given.path;
        const double start = rec.times(Source::Sm)[0];
        for (std::size_t i = 0; i < 150; ++i) {
            EXPECT_EQ(rec.times(Source::Sm)[i], start + double(i) * 2000.0);
            EXPECT_EQ(rec.values(SmVoltage)[i], 3600.0 + double(i));
        }
        EXPECT_NE(rec.origin(Source::Sm).find("1 more part"), std::string::npos) << rec.origin(Source::Sm);
    }
}

TEST(WorkbookLogs, BothLogsOfATestEndTogether) {
    QTemporaryDir dir;
    const std::string sm =
        writeSmLog(dir.filePath("2026-12-24-21-45-SmData.xlsx").toStdString(), 120);
    mcu::McuDataLog log("2026-12-24-21-45");
    for (int i = 0; i < 30; ++i)
        log.append(frame(i));
    const std::string mcuFile = log.save(dir.path().toStdString()).at(0);
    Recording rec;
    loadWorkbookLogs({mcuFile, sm}, rec, 2.0);
    EXPECT_EQ(rec.times(Source::Mcu).back(), rec.times(Source::Sm).back());
    EXPECT_EQ(rec.times(Source::Mcu).back() - rec.times(Source::Mcu).front(), 29 * 2000.0);
}

TEST(WorkbookLogs, FilesThatAreNoSuchLogAreRefusedWithTheirCause) {
    QTemporaryDir dir;
    const std::string text = dir.filePath("notes-SmData.xlsx").toStdString();
    std::ofstream(text) << "not a workbook\n";
    const std::string wrongKind =
        writeSmLog(dir.filePath("2026-01-01-00-00-McuData.xlsx").toStdString(), 3);
    workbook::Workbook gap;
    gap.setText(1, 1, "Time stamp");
    gap.setText(1, 2, "VCELL(mV)");
    gap.setText(1, 3, "ICELL(mA)");
    gap.setInteger(2, 1, 0);
    gap.setText(2, 2, "high");
    gap.setDouble(2, 3, 1.0);
    const std::string gapFile = dir.filePath("gap-SmData.xlsx").toStdString();
    gap.save(gapFile);
    struct Case {
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {text, "cannot read"},
        {wrongKind, "is not a McuData log"},
        {gapFile, "cell B2 holds no number"},
        {dir.filePath("missing-SmData.xlsx").toStdString(), "no such file"},
        {dir.filePath("2026-01-01-00-00-McuData-part2.xlsx").toStdString(), "no such file"},
    };
    for (const Case& c : cases) {
        Recording rec;
        try {
            loadWorkbookLog(c.path, rec, 1.0);
            ADD_FAILURE() << c.path << " was taken";
        } catch (const LogError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(std::filesystem::path(c.path).filename().string()),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(WorkbookLogs, StampTimeReadsTheLocalMinuteOfAName) {
    double t = 0;
    EXPECT_FALSE(stampTime("McuData.xlsx", &t));
    EXPECT_FALSE(stampTime("x2026-12-24-21-45-SmData.xlsx", &t));
    ASSERT_TRUE(stampTime("2026-12-24-21-45-SmData.xlsx", &t));
    double later = 0;
    ASSERT_TRUE(stampTime("2026-12-24-22-46-McuData-part2.xlsx", &later));
    EXPECT_EQ(later - t, 61 * 60 * 1000.0);
}
