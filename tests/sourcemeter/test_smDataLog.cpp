// The SmData log's saves: logs of any length in -partN workbooks, rows kept through failed
// saves and new tests, never a file replaced, the journal hook.
#include "restrictedFolder.h"
#include "smDataLog.h"
#include "timeRecordCheck.h"
#include "workbook.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace sourcemeter;

using testsupport::folderEntries;

namespace {

// Rows 0, 1, 2, ...: voltage 3000 + k, current -k / 10.
void addRows(SmDataLog& log, int from, int count) {
    for (int k = from; k < from + count; ++k)
        log.addRow(3000.0 + k, -k / 10.0, 1);
}

// The samples of the files, in order: each sample k where it must be.
void expectSamples(const std::vector<std::string>& paths, int count) {
    int k = 0;
    for (const std::string& path : paths) {
        const workbook::SheetData sheet = workbook::readSheet(path, "Sheet");
        ASSERT_EQ(sheet.cell(1, 1), workbook::CellValue::text("Time stamp"));
        ASSERT_EQ(sheet.cell(1, 3), workbook::CellValue::text("ICELL(mA)"));
        for (int row = 2; row <= sheet.lastRow(); ++row, ++k) {
            ASSERT_EQ(sheet.cell(row, 1), workbook::CellValue::integer(k)) << path << " row " << row;
            ASSERT_EQ(sheet.cell(row, 2), workbook::CellValue::real(3000.0 + k));
            ASSERT_EQ(sheet.cell(row, 3), workbook::CellValue::real(-k / 10.0));
        }
    }
    EXPECT_EQ(k, count);
}

std::vector<std::string> pathsOf(const SmDataLog::SaveResult& r) {
    std::vector<std::string> paths;
    for (const workbook::PlacedFile& f : r.placed)
        paths.push_back(f.path);
    return paths;
}

} // namespace

// A log past the rows one sheet holds goes on in -part2, -part3, ..., time stamps carrying on.
TEST(SmDataLogSave, ALogPastTheSheetGoesOnInParts) {
    QTemporaryDir dir;
    SmDataLog log(dir.path().toStdString());
    log.setRowsPerFile(1000);
    const std::string stem = log.sheetTitle();
    addRows(log, 0, 2500);
    std::vector<workbook::LogPlaced> told;
    log.setPlacedHook([&](const workbook::LogPlaced& p) { told.push_back(p); });
    const std::uint64_t id = log.logId();
    const SmDataLog::SaveResult r = log.excelSave();
    ASSERT_EQ(r.kind, SmDataLog::SaveResult::Kind::Saved) << r.error;
    EXPECT_EQ(folderEntries(dir.path().toStdString()),
              (std::vector<std::string>{stem + "-part2.xlsx", stem + "-part3.xlsx", stem + ".xlsx"}));
    ASSERT_EQ(r.placed.size(), 3u);
    EXPECT_EQ(r.placed[1].firstRow, 1001);
    EXPECT_EQ(r.placed[2].rows, 500);
    expectSamples(pathsOf(r), 2500);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].logId, id);
    EXPECT_EQ(told[0].stem, stem);
    EXPECT_EQ(told[0].rows, 2500);
    EXPECT_EQ(told[0].lastFile, r.placed[2].path);
}

// Each file keeps its slice of the log's row times, read from the injected row clock; a log
// handed over to a later save keeps its own.
TEST(SmDataLogSave, EveryPartCarriesItsTimeRecord) {
    QTemporaryDir dir;
    SmDataLog log(dir.path().toStdString());
    log.setRowsPerFile(1000);
    common::RowTime now{1798148700000, 86400000};
    log.setRowClock([&now] { return now; });
    std::vector<common::RowTime> first, second;
    for (int k = 0; k < 2500; ++k) {
        if (k == 1200) { // a suspend of an hour
            now.wallClock_ms += 3600000;
            now.boottime_ms += 3600000;
        }
        first.push_back(now);
        log.addRow(3000.0 + k, -k / 10.0, 1);
        const std::int64_t step = 1000 + (k % 7) * 9; // the instrument's reply times vary
        now.wallClock_ms += step;
        now.boottime_ms += step;
    }
    log.excelInit(); // a new test: the first log is kept for the save
    for (int k = 0; k < 10; ++k) {
        second.push_back(now);
        log.addRow(4000.0, 0, 1);
        now.wallClock_ms += 1000;
        now.boottime_ms += 1000;
    }
    const SmDataLog::SaveResult r = log.excelSave();
    ASSERT_EQ(r.kind, SmDataLog::SaveResult::Kind::Saved) << r.error;
    ASSERT_EQ(r.placed.size(), 4u);
    for (std::size_t i = 0; i < r.placed.size(); ++i) {
        SCOPED_TRACE(r.placed[i].path);
        const common::TimeRecord t = testsupport::timeRecordOfFile(r.placed[i].path);
        EXPECT_EQ(t.bootId, common::bootId());
        EXPECT_EQ(t.firstRow, r.placed[i].firstRow);
        EXPECT_EQ(t.rows, r.placed[i].rows);
        EXPECT_TRUE(t.complete);
        EXPECT_FALSE(t.framePeriod_ms) << "McuData only";
        testsupport::expectRecordHolds(t, i < 3 ? first : second);
    }
    EXPECT_EQ(r.placed[3].firstRow, 1);
}

// The real size: a log one row past the sheet (1,048,575 data rows) saves every row.
TEST(SmDataLogSave, ALogOneRowPastTheSheetLimitSavesEveryRow) {
    QTemporaryDir dir;
    SmDataLog log(dir.path().toStdString());
    const int rows = int(SmDataLog::defaultRowsPerFile) + 1;
    addRows(log, 0, rows);
    const SmDataLog::SaveResult r = log.excelSave();
    ASSERT_EQ(r.kind, SmDataLog::SaveResult::Kind::Saved) << r.error;
    ASSERT_EQ(r.placed.size(), 2u);
    EXPECT_EQ(r.placed[0].rows, 1048575);
    EXPECT_EQ(r.placed[1].rows, 1);
    const workbook::SheetData part2 = workbook::readSheet(r.placed[1].path, "Sheet");
    EXPECT_EQ(part2.lastRow(), 2);
    EXPECT_EQ(part2.cell(2, 1), workbook::CellValue::integer(rows - 1));
    EXPECT_EQ(workbook::readSheet(r.placed[0].path, "Sheet", {1}).lastRow(), 1048576);
}

// Where the save cannot go: a clear cause, no file, every row kept; the next save, after a
// new test began, writes the kept log under its own name first, then the new one.
TEST(SmDataLogSave, AFailedSaveKeepsEveryRowThroughANewTest) {
    struct Trap {
        const char* name;
        std::function<std::string(const std::string&, std::string*)> make; // folder, or skip reason
        const char* cause;
    };
    std::unique_ptr<testsupport::SmallDisk> disk;
    std::unique_ptr<testsupport::FrozenFolder> frozen;
    const Trap traps[] = {
        {"missing folder", [](const std::string& p, std::string*) { return p + "/missing"; },
         "No such file or directory"},
        {"full disk",
         [&](const std::string& p, std::string* skip) {
             disk = std::make_unique<testsupport::SmallDisk>(p, "64k");
             *skip = disk->unavailable();
             return disk->path();
         },
         "No space left on device"},
        {"folder that takes no file",
         [&](const std::string& p, std::string* skip) {
             frozen = std::make_unique<testsupport::FrozenFolder>(p);
             *skip = frozen->unavailable();
             return frozen->path();
         },
         "Operation not permitted"},
    };
    for (const Trap& t : traps) {
        SCOPED_TRACE(t.name);
        QTemporaryDir dir;
        std::string skip;
        const std::string folder = t.make(dir.path().toStdString(), &skip);
        if (!skip.empty()) {
            // Only this trap is left out; the others still run.
            std::printf("[ SKIPPED  ] %s: %s\n", t.name, skip.c_str());
            continue;
        }
        SmDataLog log(folder);
        // Big enough not to fit 64 KiB.
        addRows(log, 0, 40000);
        const std::string firstStem = log.sheetTitle();
        SmDataLog::SaveResult r = log.excelSave();
        ASSERT_EQ(r.kind, SmDataLog::SaveResult::Kind::Failed);
        EXPECT_NE(r.error.find(t.cause), std::string::npos) << r.error;
        EXPECT_EQ(r.rowsKept, 40000u);
        EXPECT_TRUE(folderEntries(folder).empty());

        // A new test begins, and a second save fails as well.
        log.excelInit();
        addRows(log, 40000, 10);
        r = log.excelSave();
        ASSERT_EQ(r.kind, SmDataLog::SaveResult::Kind::Failed);
        EXPECT_EQ(r.rowsKept, 40010u);

        // The trap goes (the disk is unmounted, the flag taken off, the folder made): the next
        // save writes both logs, the older first, under their own names.
        frozen.reset();
        disk.reset();
        if (std::string(t.name) == "missing folder") {
            ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
        }
        const SmDataLog::SaveResult ok = log.saveKept();
        ASSERT_EQ(ok.kind, SmDataLog::SaveResult::Kind::Saved) << ok.error;
        ASSERT_EQ(ok.placed.size(), 2u);
        EXPECT_EQ(ok.placed[0].path, folder + "/" + firstStem + ".xlsx");
        EXPECT_EQ(ok.placed[0].rows, 40000);
        EXPECT_EQ(ok.placed[1].rows, 10);
        EXPECT_EQ(log.keptRows(), 0u);
        expectSamples({ok.placed[0].path}, 40000);
        // The new test's log starts again at time stamp 0.
        const workbook::SheetData second = workbook::readSheet(ok.placed[1].path, "Sheet");
        EXPECT_EQ(second.lastRow(), 11);
        EXPECT_EQ(second.cell(2, 1), workbook::CellValue::integer(0));
        EXPECT_EQ(second.cell(11, 2), workbook::CellValue::real(3000.0 + 40009));
    }
}

// A file created under the log's name while the log ran (another program, a second
// instance in the same folder) is never replaced; so is a symlink or a folder there.
TEST(SmDataLogSave, NeverReplacesWhatHoldsTheName) {
    struct Case {
        const char* name;
        std::function<void(const std::string& target, const std::string& outside)> plant;
    };
    const Case cases[] = {
        {"a file", [](const std::string& t, const std::string&) { std::ofstream(t) << "theirs"; }},
        {"a symlink", [](const std::string& t, const std::string& o) { ASSERT_EQ(::symlink(o.c_str(), t.c_str()), 0); }},
        {"a folder", [](const std::string& t, const std::string&) { ASSERT_EQ(::mkdir(t.c_str(), 0777), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir, elsewhere;
        const std::string outside = elsewhere.path().toStdString() + "/outside.txt";
        std::ofstream(outside) << "outside";
        SmDataLog log(dir.path().toStdString());
        addRows(log, 0, 5);
        const std::string stem = dir.path().toStdString() + "/" + log.sheetTitle();
        c.plant(stem + ".xlsx", outside);
        const SmDataLog::SaveResult r = log.excelSave();
        ASSERT_EQ(r.kind, SmDataLog::SaveResult::Kind::Saved) << r.error;
        EXPECT_EQ(r.path, stem + "-2.xlsx");
        expectSamples(pathsOf(r), 5);
        std::ifstream in(outside);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "outside");
        struct stat st {};
        ASSERT_EQ(::lstat((stem + ".xlsx").c_str(), &st), 0);
        if (std::string(c.name) == "a file") {
            std::ifstream theirs(stem + ".xlsx");
            std::getline(theirs, text);
            EXPECT_EQ(text, "theirs");
        }
    }
}
