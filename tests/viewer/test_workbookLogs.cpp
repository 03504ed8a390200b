// Finished logs from workbooks: an SmData log, a McuData log written in parts by the log's
// own writer, their time line, and files that are no such log.
#include "logParts.h"
#include "mcuDataColumns.h"
#include "mcuDataLog.h"
#include "smDataLog.h"
#include "workbook.h"
#include "workbookLogs.h"

#include "rowTime.h"

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <memory>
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

// A log's rows taken on a clock that starts at wall_ms and steps by step_ms a row.
std::function<common::RowTime()> steppingClock(std::int64_t wall_ms, std::int64_t step_ms) {
    auto at = std::make_shared<std::int64_t>(0);
    return [=] {
        const common::RowTime t{wall_ms + *at, 5'000'000 + *at};
        *at += step_ms;
        return t;
    };
}

// The log's writer splits it into parts; the whole log comes back from its first file or
// from any of its parts, in order, on the clock of the parts' time records (a frame each 10 ms).
TEST(WorkbookLogs, AMcuDataLogIsReadWithItsPartsInOrder) {
    QTemporaryDir dir;
    mcu::McuDataLog log("2026-12-24-21-45");
    log.setRowsPerFile(40);
    log.setRowClock(steppingClock(1'790'000'000'000, 10));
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

// An SmData log written in parts by its own writer (150 samples, 100 a file, one each 2 s)
// comes back whole, on its time record's clock, from either file.
TEST(WorkbookLogs, AnSmDataLogIsReadWithItsParts) {
    QTemporaryDir dir;
    sourcemeter::SmDataLog log(dir.path().toStdString());
    log.setRowsPerFile(100);
    std::int64_t now_ms = 1'790'000'000'000;
    log.setRowClock([&now_ms] {
        const common::RowTime t{now_ms, now_ms - 1'789'999'000'000};
        now_ms += 2000;
        return t;
    });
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
    // The McuData log on its clock, a frame each 2 s; the SmData workbook without one is moved.
    mcu::McuDataLog log("2026-12-24-21-45");
    log.setRowClock(steppingClock(1'790'000'000'000, 2000));
    for (int i = 0; i < 30; ++i)
        log.append(frame(i));
    const std::string mcuFile = log.save(dir.path().toStdString()).at(0);
    Recording rec;
    loadWorkbookLogs({mcuFile, sm}, rec, 1.0);
    EXPECT_EQ(rec.times(Source::Mcu).back(), rec.times(Source::Sm).back());
    EXPECT_EQ(rec.times(Source::Mcu).back() - rec.times(Source::Mcu).front(), 29 * 2000.0);
}

TEST(WorkbookLogs, FilesThatAreNoSuchLogAreRefusedWithTheirCause) {
    QTemporaryDir dir;
    const std::string text = dir.filePath("notes-SmData.xlsx").toStdString();
    std::ofstream(text) << "not a workbook\n";
    workbook::Workbook neither;
    neither.setText(1, 1, "Time stamp");
    neither.setText(1, 2, "VCELL(V)");
    neither.setText(1, 3, "ICELL(mA)");
    const std::string neitherFile = dir.filePath("2026-01-01-00-00-McuData.xlsx").toStdString();
    neither.save(neitherFile);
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
        {neitherFile, "neither an SmData log"},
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

// What a workbook is comes from its heading row: a McuData log under a folder named for SmData
// is McuData, an SmData log renamed without "SmData" is still SmData, and each is read so.
TEST(WorkbookLogs, AWorkbooksKindComesFromItsHeadings) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("SmData-archive"));
    mcu::McuDataLog mcuLog("S");
    for (int i = 0; i < 20; ++i)
        mcuLog.append(frame(i));
    const std::string mcuFile = mcuLog.save(dir.filePath("SmData-archive").toStdString()).at(0);
    ASSERT_EQ(mcuFile, dir.filePath("SmData-archive/S-McuData.xlsx").toStdString());
    const std::string smFile = writeSmLog(dir.filePath("renamed.xlsx").toStdString(), 30);
    struct Case {
        std::string path;
        Source kind;
        std::size_t rows;
    };
    for (const Case& c : {Case{mcuFile, Source::Mcu, 20}, Case{smFile, Source::Sm, 30}}) {
        Recording rec;
        EXPECT_EQ(loadWorkbookLog(c.path, rec, 1.0), c.kind) << c.path;
        EXPECT_EQ(rec.rowCount(c.kind), c.rows) << c.path;
        EXPECT_TRUE(rec.times(c.kind == Source::Sm ? Source::Mcu : Source::Sm).empty()) << c.path;
    }
    Recording both;
    EXPECT_EQ(loadWorkbookLogs({mcuFile, smFile}, both, 1.0), (std::vector<Source>{Source::Mcu, Source::Sm}));
    EXPECT_EQ(both.rowCount(Source::Mcu), 20u);
    EXPECT_EQ(both.rowCount(Source::Sm), 30u);
}

// A 100 s test at 20 frames a second, the MCU link opened 3 s before the first sample, both
// logs written by their own writers with their time records: every frame and sample is drawn
// within 100 ms of the time it was taken, as the report places them.
TEST(WorkbookLogs, APairWithATimeRecordIsDrawnOnItsClock) {
    QTemporaryDir dir;
    constexpr std::int64_t wallOrigin_ms = 1'790'000'000'000;
    constexpr std::int64_t bootOrigin_ms = 4'000'000;
    std::int64_t at_ms = 0; // the true time of the row being taken, from the first sample
    const auto clock = [&at_ms] { return common::RowTime{wallOrigin_ms + at_ms, bootOrigin_ms + at_ms}; };
    sourcemeter::SmDataLog sm(dir.path().toStdString());
    sm.setRowClock(clock);
    sm.excelInit();
    for (int k = 0; k <= 100; ++k) {
        at_ms = k * 1000;
        sm.addRow(3700 + k, -500, 1);
    }
    const auto saved = sm.excelSave();
    ASSERT_EQ(saved.placed.size(), 1u) << saved.error;
    mcu::McuDataLog mcuLog("2026-12-24-21-45");
    mcuLog.setRowClock(clock);
    constexpr int frames = 2060;
    for (int n = 0; n < frames; ++n) {
        at_ms = -3000 + n * 50;
        mcuLog.append(frame(n % 32768));
    }
    const std::vector<std::string> mcuFiles = mcuLog.save(dir.path().toStdString());
    ASSERT_EQ(mcuFiles.size(), 1u);

    Recording rec;
    loadWorkbookLogs({saved.placed.front().path, mcuFiles.front()}, rec, 1.0);
    const auto& st = rec.times(Source::Sm);
    const auto& mt = rec.times(Source::Mcu);
    ASSERT_EQ(st.size(), 101u);
    ASSERT_EQ(mt.size(), std::size_t(frames));
    for (std::size_t k = 0; k < st.size(); ++k)
        ASSERT_NEAR(st[k], double(wallOrigin_ms) + double(k) * 1000.0, 100.0) << "sample " << k;
    for (std::size_t n = 0; n < mt.size(); ++n)
        ASSERT_NEAR(mt[n], double(wallOrigin_ms) - 3000.0 + double(n) * 50.0, 100.0) << "frame " << n;
}

// A McuData workbook without a time record (as written before there were any): its frames are
// placed by their Counter at the frame period, a frame read twice drawn once, two frames read
// in each other's place drawn where they belong.
TEST(WorkbookLogs, AMcuDataWorkbookWithoutAClockIsPlacedByItsCounter) {
    QTemporaryDir dir;
    std::vector<int> counters = {0, 1, 2, 2, 4, 3};
    for (int n = 5; n < 60; ++n)
        counters.push_back(n);
    workbook::Workbook book;
    for (int c = 1; c <= mcu::mcuDataColumns; ++c)
        book.setText(1, c, mcu::logHeading(c));
    for (std::size_t k = 0; k < counters.size(); ++k) {
        const int row = int(k) + 2;
        const mcu::FrameWords w = frame(counters[k]);
        book.setInteger(row, mcu::sequenceColumn, std::int64_t(k));
        for (int word = 0; word < mcu::frameWords; ++word)
            book.setDouble(row, mcu::columnOf(std::size_t(word)),
                           mcu::isScaled(word) ? w[std::size_t(word)] / 10.0 : w[std::size_t(word)]);
    }
    const std::string file = dir.filePath("2026-12-24-21-45-McuData.xlsx").toStdString();
    book.save(file);
    Recording rec;
    ASSERT_EQ(loadWorkbookLog(file, rec, 0.5), Source::Mcu);
    ASSERT_EQ(rec.rowCount(Source::Mcu), 60u);
    const double start = rec.times(Source::Mcu)[0];
    for (std::size_t n = 0; n < 60; ++n) {
        EXPECT_EQ(rec.times(Source::Mcu)[n], start + double(n) * 500.0) << n;
        EXPECT_EQ(rec.values(McuVoltage)[n], 3000.0 + double(n)) << n;
    }
}
