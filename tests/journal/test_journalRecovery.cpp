// Recovery of leftover journals: workbooks by the logs' own writers (read back with
// openpyxl), the status texts, torn and unreadable journals, names already taken, and
// journals that are live.
#include "journalRecovery.h"
#include "keptJournal.h"
#include "journalWriter.h"
#include "openpyxl.h"
#include "restrictedFolder.h"
#include "timeRecordCheck.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <set>
#include <iostream>
#include <iterator>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace journal;
using namespace recovery;

namespace {

std::string mcuLine(std::int64_t ms, int base) {
    std::string line = "F " + std::to_string(ms);
    for (int i = 0; i < 32; ++i)
        line += " " + std::to_string(base + i);
    return line + "\n";
}

QJsonArray sheet(const QString& path) {
    return testsupport::readWithOpenpyxl(path)["cells"].toObject()["Sheet"].toArray();
}

class RecoveryTest : public ::testing::Test {
protected:
    std::string folder() const { return dir_.path().toStdString(); }
    void put(const std::string& name, const std::string& text) {
        std::ofstream(folder() + "/" + name, std::ios::binary) << text;
    }
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files, QDir::Name); }
    QTemporaryDir dir_;
};

const std::string mcuHeader = "varnholt-journal 1 McuData 2026-12-24-21-45-McuData\n";
const std::string smHeader = "varnholt-journal 1 SmData 2026-12-24-21-46-SmData\n";

} // namespace

TEST_F(RecoveryTest, TornMcuJournalGivesEveryWholeRow) {
    std::string text = mcuHeader;
    for (int i = 0; i < 4; ++i)
        text += mcuLine(1000 + i, i * 100 - 16);
    text += mcuLine(2000, 7).substr(0, 33); // half a line: the crash
    put("2026-12-24-21-45-McuData.journal", text);

    const auto reports = recoverJournals(folder());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].outcome, RecoveryReport::Outcome::Recovered);
    EXPECT_EQ(reports[0].text(), "Recovered 2026-12-24-21-45-McuData.xlsx: 4 rows");
    EXPECT_EQ(files(), QStringList{"2026-12-24-21-45-McuData.xlsx"});

    const QJsonArray rows = sheet(dir_.filePath("2026-12-24-21-45-McuData.xlsx"));
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].toArray()[0].toObject()["v"].toString(), "TimeStamp");
    for (int r = 1; r <= 4; ++r) {
        const QJsonArray row = rows[r].toArray();
        EXPECT_EQ(row[0].toObject()["v"].toInt(), r - 1);
        EXPECT_EQ(row[1].toObject()["v"].toInt(), (r - 1) * 100 - 16); // counter, unscaled
        // Column H (value 6) is a scaled column: the word divided by 10.
        EXPECT_DOUBLE_EQ(row[7].toObject()["v"].toDouble(), ((r - 1) * 100 - 10) / 10.0);
    }
}

TEST_F(RecoveryTest, SmJournalWithoutItsEndWarnsOfTheOutput) {
    const std::string steps = "P 1 2 1 constant voltage 4350 mV, current limit 1860 mA, until the current is below 62 mA\n";
    struct Case {
        const char* name;
        std::string tail;
        std::string text;
    } cases[] = {
        {"no end", "", "Recovered 2026-12-24-21-46-SmData.xlsx: 3 rows; the test did not end, the "
                        "source-measure unit's output may still be on"},
        {"ended", "E 9 ended\n", "Recovered 2026-12-24-21-46-SmData.xlsx: 3 rows"},
        {"failed", "E 9 failed\n", "Recovered 2026-12-24-21-46-SmData.xlsx: 3 rows"},
    };
    for (const Case& c : cases) {
        QTemporaryDir here;
        const std::string f = here.path().toStdString();
        std::ofstream(f + "/2026-12-24-21-46-SmData.journal")
            << smHeader + steps + "S 2 2 1 0 3712.4 1860\nS 3 2 1 1 3712.5 -0.0\nS 4 2 1 2 4349.9 0.30000000000000004\n" + c.tail;
        const auto reports = recoverJournals(f);
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_EQ(reports[0].kind, Kind::SmData);
        EXPECT_EQ(reports[0].text(), c.text) << c.name;
        EXPECT_FALSE(QFile::exists(here.filePath("2026-12-24-21-46-SmData.journal"))) << c.name;
        const QJsonArray rows = sheet(here.filePath("2026-12-24-21-46-SmData.xlsx"));
        ASSERT_EQ(rows.size(), 4) << c.name;
        EXPECT_EQ(rows[0].toArray()[0].toObject()["v"].toString(), "Time stamp");
        EXPECT_EQ(rows[3].toArray()[0].toObject()["v"].toInt(), 2);
        EXPECT_DOUBLE_EQ(rows[1].toArray()[1].toObject()["v"].toDouble(), 3712.4);
        EXPECT_DOUBLE_EQ(rows[3].toArray()[2].toObject()["v"].toDouble(), 0.30000000000000004);
    }
}

TEST_F(RecoveryTest, UnreadableJournalsAreLeftAndReported) {
    struct Case {
        const char* file;
        std::string text;
        const char* said;
    } cases[] = {
        {"b-SmData.journal", "S 1 1 1 0 1 2\n", "Journal b-SmData.journal could not be read: line 1: missing header"},
        {"c-SmData.journal", "varnholt-jour", "Journal c-SmData.journal could not be read: line 1: missing header (no whole line)"},
        {"d-McuData.journal", "varnholt-journal 1 McuData ../escape\n" + mcuLine(1, 0),
         "Journal d-McuData.journal could not be read: line 1: the workbook name ../escape is not a plain file name"},
    };
    for (const Case& c : cases)
        put(c.file, c.text);
    const auto reports = recoverJournals(folder());
    ASSERT_EQ(reports.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(reports[i].outcome, RecoveryReport::Outcome::Unreadable) << cases[i].file;
        EXPECT_EQ(reports[i].text().substr(0, std::strlen(cases[i].said)), cases[i].said);
    }
    EXPECT_EQ(reports[0].kind, Kind::SmData); // told by its name: shown in the SM status log
    // Left exactly as they were, and no workbook.
    EXPECT_EQ(files(), (QStringList{"b-SmData.journal", "c-SmData.journal", "d-McuData.journal"}));
    QFile b(dir_.filePath("b-SmData.journal"));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll().toStdString(), cases[0].text);
}

TEST_F(RecoveryTest, JournalsThatHoldNothingAreRemovedWithoutAWord) {
    put("empty-McuData.journal", "");
    put("header-McuData.journal", "varnholt-journal 1 McuData header-McuData\n");
    put("header2-SmData.journal", headerLine(Kind::SmData, "header2-SmData", "0f5e1b1c-8a2d-4c7e-9f00-5a5a5a5a5a5a"));
    // A step that began is kept: its test did not end, the output may still be on.
    put("step-SmData.journal", smHeader + "P 1 1 1 rest 10 s, output off\n");
    const auto reports = recoverJournals(folder());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].journalFile, "step-SmData.journal");
    EXPECT_FALSE(reports[0].testEnded);
    EXPECT_EQ(files().filter(".journal"), QStringList{});
}

TEST_F(RecoveryTest, ATakenWorkbookNameIsNeverReplaced) {
    put("2026-12-24-21-46-SmData.xlsx", "the earlier log");
    put("2026-12-24-21-46-SmData.journal", smHeader + "P 1 1 1 rest 10 s, output off\nS 2 1 1 0 1 2\nE 3 finished\n");
    const auto reports = recoverJournals(folder());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text(), "Recovered 2026-12-24-21-46-SmData-2.xlsx: 1 rows");
    QFile earlier(dir_.filePath("2026-12-24-21-46-SmData.xlsx"));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "the earlier log");
    EXPECT_EQ(sheet(dir_.filePath("2026-12-24-21-46-SmData-2.xlsx")).size(), 2);
}

TEST_F(RecoveryTest, PlacedRowsAreNotWrittenAgain) {
    // A crash between the W line and the removal: nothing to write, the journal goes.
    put("all-McuData.journal", "varnholt-journal 1 McuData all-McuData\n" + mcuLine(1, 0) + mcuLine(2, 0) +
                                   "W 3 2 all-McuData.xlsx\n");
    // Part 1 placed (its file gone since, or elsewhere): only the rest is written, as part 2,
    // column A counting on from the placed part.
    put("part-McuData.journal", "varnholt-journal 1 McuData part-McuData\n" + mcuLine(1, 0) + mcuLine(2, 5) +
                                    "W 3 1 part-McuData.xlsx\n" + mcuLine(4, 9));
    const auto reports = recoverJournals(folder());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].outcome, RecoveryReport::Outcome::Settled);
    EXPECT_EQ(reports[0].text(), "");
    EXPECT_EQ(reports[1].text(), "Recovered part-McuData-part2.xlsx: 2 rows");
    EXPECT_EQ(files(), QStringList{"part-McuData-part2.xlsx"});
    const QJsonArray rows = sheet(dir_.filePath("part-McuData-part2.xlsx"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].toArray()[0].toObject()["v"].toInt(), 1);
    EXPECT_EQ(rows[1].toArray()[1].toObject()["v"].toInt(), 5);
    EXPECT_EQ(rows[2].toArray()[0].toObject()["v"].toInt(), 2);
    EXPECT_EQ(rows[2].toArray()[1].toObject()["v"].toInt(), 9);
}

TEST_F(RecoveryTest, Version2JournalsFromTheWriter) {
    std::array<std::int16_t, 32> words{};
    {
        JournalWriter w;
        w.start(folder(), Kind::McuData, "v2-McuData", "6c0b2d7e-95b1-4f43-9d3a-0b8e5a1c2f10");
        for (std::int16_t n = 0; n < 3; ++n) {
            words[0] = n;
            words[1] = std::int16_t(3700 + n);
            w.mcuRow({1798148700000 + n * 10, 5000 + n * 10}, words);
        }
        w.flush();
        w.placed({1798148701000, 6000}, 1, "v2-McuData.xlsx");
    } // a crash: the file stays
    // A journal damaged in its second row: the first row recovered, the journal kept as it was.
    {
        JournalWriter w;
        w.start(folder(), Kind::McuData, "damaged-McuData");
        w.mcuRow({1, 1}, words);
        w.mcuRow({2, 2}, words);
    }
    const std::string damaged = folder() + "/damaged-McuData.journal";
    std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), {});
    const std::size_t third = text.find('\n', text.find('\n') + 1) + 1;
    text[third + 2] = '3'; // the wall clock of row 2, 2 -> 3
    f.seekp(0);
    f << text;
    f.close();

    const auto reports = recoverJournals(folder());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].text(), "Recovered damaged-McuData.xlsx from damaged-McuData.journal: line 3 damaged, "
                                 "1 of about 2 rows recovered; the journal is kept as damaged-McuData.damaged.journal");
    EXPECT_EQ(reports[0].damage.firstCause.substr(0, 24), "line 3: checksum mismatc");
    EXPECT_EQ(reports[1].text(), "Recovered v2-McuData-part2.xlsx: 2 rows");
    EXPECT_EQ(files(), (QStringList{"damaged-McuData.damaged.journal", "damaged-McuData.xlsx", "v2-McuData-part2.xlsx"}));
    EXPECT_TRUE(keepsOriginal(dir_.filePath("damaged-McuData.damaged.journal").toStdString(), text));
    const QJsonArray rows = sheet(dir_.filePath("v2-McuData-part2.xlsx"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].toArray()[0].toObject()["v"].toInt(), 1);
    EXPECT_EQ(rows[1].toArray()[1].toObject()["v"].toInt(), 1);
    EXPECT_EQ(rows[2].toArray()[2].toObject()["v"].toInt(), 3702);
}

// The recovered workbooks carry the time record of the journal's rows, on the journal's boot.
TEST_F(RecoveryTest, RecoveredWorkbooksCarryTheTimeRecord) {
    const std::string boot = "6c0b2d7e-95b1-4f43-9d3a-0b8e5a1c2f10";
    std::vector<common::RowTime> mcuTimes, smTimes;
    {
        JournalWriter mcu, sm;
        mcu.start(folder(), Kind::McuData, "t-McuData", boot);
        sm.start(folder(), Kind::SmData, "t-SmData", boot);
        std::array<std::int16_t, 32> words{};
        for (std::int16_t n = 0; n < 50; ++n) {
            mcuTimes.push_back({1798148700000 + n * 10, 5000 + n * 10});
            words[0] = std::int16_t(n + (n >= 40 ? 3 : 0)); // three frames lost before the 41st
            mcu.mcuRow(mcuTimes.back(), words);
        }
        mcu.flush();
        mcu.placed({1798148701000, 6000}, 20, "t-McuData.xlsx"); // rows 1..20 placed before the crash
        sm.stepStart({1798148700000, 5000}, 1, 1, "rest 600 s, output off");
        for (int k = 0; k < 5; ++k) {
            smTimes.push_back({1798148700000 + k * 1000, 5000 + k * 1000});
            sm.smRow(smTimes.back(), 1, 1, k, 3700, -1);
        }
    } // a crash: both journals stay
    put("v1-McuData.journal", "varnholt-journal 1 McuData v1-McuData\n" + mcuLine(1000, 0) + mcuLine(2000, 1));

    const auto reports = recoverJournals(folder());
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].text(), "Recovered t-McuData-part2.xlsx: 30 rows");
    // The rest of the McuData log goes on as its part 2: log rows 21 to 50, exact at both ends.
    const common::TimeRecord mcu = testsupport::timeRecordOfFile(folder() + "/t-McuData-part2.xlsx");
    EXPECT_EQ(mcu.bootId, boot);
    EXPECT_EQ(mcu.firstRow, 21);
    EXPECT_EQ(mcu.rows, 30);
    EXPECT_EQ(mcu.anchors.front(), (common::TimeAnchor{21, 1798148700200, 5200}));
    EXPECT_EQ(mcu.anchors.back(), (common::TimeAnchor{50, 1798148700490, 5490}));
    ASSERT_TRUE(mcu.framePeriod_ms);
    EXPECT_DOUBLE_EQ(*mcu.framePeriod_ms, 290.0 / 32);
    // SmData parts count from the log's first row.
    const common::TimeRecord sm = testsupport::timeRecordOfFile(folder() + "/t-SmData.xlsx");
    EXPECT_EQ(sm.bootId, boot);
    EXPECT_EQ(sm.firstRow, 1);
    EXPECT_EQ(sm.rows, 5);
    testsupport::expectRecordHolds(sm, smTimes, true);
    // A version 1 journal has no boot clock: no boot id, boot times unknown, no frame period.
    const common::TimeRecord v1 = testsupport::timeRecordOfFile(folder() + "/v1-McuData.xlsx");
    EXPECT_EQ(v1.bootId, "");
    EXPECT_EQ(v1.anchors, (std::vector<common::TimeAnchor>{{1, 1000, -1}, {2, 2000, -1}}));
    EXPECT_FALSE(v1.framePeriod_ms);
}

TEST_F(RecoveryTest, LiveJournalsAndOtherFilesAreLeftAlone) {
    JournalWriter live;
    live.start(folder(), Kind::McuData, "live-McuData");
    live.mcuRow(common::rowTimeNow(), {});
    live.flush();
    ASSERT_EQ(::symlink("/etc/passwd", (folder() + "/link-McuData.journal").c_str()), 0);
    ASSERT_EQ(::mkdir((folder() + "/folder-SmData.journal").c_str(), 0755), 0);
    put("notes.txt", "x");
    // Copies of damaged journals are kept for good: never taken as journals.
    put("old-McuData.damaged.journal", mcuHeader + mcuLine(1, 0));
    put("old-McuData.damaged-2.journal", mcuHeader + mcuLine(1, 0));
    EXPECT_TRUE(recoverJournals(folder()).empty());
    EXPECT_EQ(files(), (QStringList{"link-McuData.journal", "live-McuData.journal", "notes.txt",
                                    "old-McuData.damaged-2.journal", "old-McuData.damaged.journal"}));
    live.stop(); // the program that held it is gone: now it is a leftover
    const auto reports = recoverJournals(folder());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text(), "Recovered live-McuData.xlsx: 1 rows");
}

// The damage texts: stretches named up to three, a journal whose rows were all placed before, and
// the MCU status line's one text of several journals (a settled one says nothing).
TEST(RecoveryText, DamageAndSeveralJournals) {
    RecoveryReport many;
    many.journalFile = "m-McuData.journal";
    many.workbooks = {"m-McuData.xlsx", "m-McuData-part2.xlsx"};
    many.version = 2;
    many.rowsRead = 500000;
    many.rows = 500000;
    many.keptAs = "m-McuData.damaged.journal";
    many.damage.rowLineBytes = 500000 * 200;
    // 200 bytes a row line: the stretches held about 3, 1, 21 (20.5 rounded), 0 and 1 rows.
    many.damage.stretches = {{3, 5, 600}, {9, 9, 200}, {20, 21, 4100}, {30, 30, 10}, {40, 40, 190}};
    EXPECT_EQ(
        many.text(),
        "Recovered m-McuData.xlsx, m-McuData-part2.xlsx from m-McuData.journal: lines 3 to 5, "
        "9, 20 to 21 and 2 more stretches damaged, 500,000 of about 500,026 rows recovered; the "
        "journal is kept as m-McuData.damaged.journal");

    RecoveryReport settled = many;
    settled.outcome = RecoveryReport::Outcome::Settled;
    settled.kind = Kind::SmData;
    settled.workbooks.clear();
    settled.rows = 0;
    settled.damage.stretches = {{7, 7, 200}};
    EXPECT_EQ(settled.text(),
              "Journal m-McuData.journal: line 7 damaged, 500,000 of about 500,001 rows recovered; "
              "the journal is kept as m-McuData.damaged.journal");

    RecoveryReport plain;
    plain.journalFile = "a-McuData.journal";
    plain.workbooks = {"a-McuData.xlsx"};
    plain.rows = 699;
    RecoveryReport quiet = plain;
    quiet.outcome = RecoveryReport::Outcome::Settled;
    EXPECT_EQ(combinedText({plain, quiet, many}),
              "Recovered a-McuData.xlsx: 699 rows | " + many.text());

    // A recovery that placed its first part before it failed says so.
    RecoveryReport cut = plain;
    cut.outcome = RecoveryReport::Outcome::Unwritable;
    cut.cause = "No space left on device";
    EXPECT_EQ(cut.text(), "Recovered a-McuData.xlsx from a-McuData.journal; the rest could not be "
                          "recovered: No space left on device");
    cut.workbooks.clear();
    EXPECT_EQ(cut.text(), "Journal a-McuData.journal could not be recovered: No space left on device");
}

// A log folder too full for any workbook: the workbooks go to the fallback folder, the text
// names them there, and the journal goes (its W lines find no room; removing needs none).
TEST_F(RecoveryTest, AFullFolderPlacesTheWorkbooksInTheFallback) {
    struct Case {
        const char* name;
        std::size_t rowsPerFile;
        std::vector<std::string> workbooks;
    };
    const Case cases[] = {
        {"one part", 0, {"full-McuData.xlsx"}},
        {"two parts", 2, {"full-McuData.xlsx", "full-McuData-part2.xlsx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SmallDisk disk(folder(), "64k");
        if (!disk.unavailable().empty()) {
            std::cout << "skipped: " << disk.unavailable() << "\n";
            return;
        }
        QTemporaryDir fallback;
        const std::string other = fallback.path().toStdString();
        std::string text = "varnholt-journal 1 McuData full-McuData\n";
        for (int i = 0; i < 4; ++i)
            text += mcuLine(1000 + i, i * 100 - 16);
        std::ofstream(disk.path() + "/full-McuData.journal", std::ios::binary) << text;
        {
            // Ballast to the last byte.
            std::ofstream ballast(disk.path() + "/ballast", std::ios::binary);
            const std::string block(4096, 'b');
            while (ballast.write(block.data(), std::streamsize(block.size())) && ballast.flush()) {
            }
        }
        const auto reports = recoverJournals(disk.path(), {}, c.rowsPerFile,
                                             {[&](std::string*) { return other; }, {}});
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].outcome, RecoveryReport::Outcome::Recovered) << reports[0].cause;
        std::string shown;
        for (const std::string& w : c.workbooks)
            shown += (shown.empty() ? "" : ", ") + other + "/" + w;
        EXPECT_EQ(reports[0].text(), "Recovered " + shown + ": 4 rows");
        EXPECT_EQ(testsupport::folderEntries(disk.path()), std::vector<std::string>{"ballast"});
        std::vector<std::string> sorted = c.workbooks;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(testsupport::folderEntries(other), sorted);
        int rows = 0;
        for (const std::string& w : c.workbooks)
            rows += sheet(QString::fromStdString(other + "/" + w)).size() - 1;
        EXPECT_EQ(rows, 4);
    }
}

// Beside another log's file under the journal's stem, the first part goes to -2 and the later
// parts follow it; a save of that log cut after an unrecorded part is continued from there, the
// part it placed recognised and not written twice.
TEST_F(RecoveryTest, PartsFollowTheFirstFileAndACutSaveGoesOn) {
    const std::string stem = "2026-12-24-21-45-McuData";
    std::string rows;
    for (int i = 0; i < 5; ++i)
        rows += mcuLine(1000 + i, i * 100 - 16);
    put(stem + ".xlsx", "another log's");
    put(stem + ".journal", mcuHeader + rows);
    auto reports = recoverJournals(folder(), {}, 2);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text(), "Recovered " + stem + "-2.xlsx, " + stem + "-2-part2.xlsx, " + stem +
                                     "-2-part3.xlsx: 5 rows");
    const QStringList all{QString::fromStdString(stem + "-2-part2.xlsx"),
                          QString::fromStdString(stem + "-2-part3.xlsx"),
                          QString::fromStdString(stem + "-2.xlsx"), QString::fromStdString(stem + ".xlsx")};
    EXPECT_EQ(files(), all);

    // The cut save: part 2 placed, only part 1 recorded, part 3 never written.
    ASSERT_TRUE(QFile::remove(dir_.filePath(QString::fromStdString(stem + "-2-part3.xlsx"))));
    put(stem + ".journal", mcuHeader + rows + "W 2000 2 " + stem + "-2.xlsx\n");
    reports = recoverJournals(folder(), {}, 2);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text(), "Recovered " + stem + "-2-part2.xlsx, " + stem + "-2-part3.xlsx: 3 rows");
    EXPECT_EQ(files(), all);
    const QJsonArray last = sheet(dir_.filePath(QString::fromStdString(stem + "-2-part3.xlsx")));
    ASSERT_EQ(last.size(), 2);
    EXPECT_EQ(last[1].toArray()[0].toObject()["v"].toInt(), 4);
}

// Two journals of one minute and stem (two programs cut by one power loss), as long as each
// other: two logs, each in a workbook of its own, whether they differ only in their times or
// only in their rows.
TEST_F(RecoveryTest, TwinJournalsAreTwoLogs) {
    struct Case {
        const char* name;
        std::int64_t secondStart_ms; // the twin's first row, the first's at 1000
        int secondBase;              // the twin's words, the first's from 0
    };
    const Case cases[] = {
        {"the same rows 30 ms later", 1030, 0},
        {"other rows at the same times", 1000, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string at = dir.path().toStdString();
        const std::string stem = "2026-12-24-21-45-McuData";
        std::string first = mcuHeader, twin = mcuHeader;
        for (int i = 0; i < 3; ++i) {
            first += mcuLine(1000 + 10 * i, i);
            twin += mcuLine(c.secondStart_ms + 10 * i, c.secondBase + i);
        }
        std::ofstream(at + "/" + stem + ".journal", std::ios::binary) << first;
        std::ofstream(at + "/" + stem + "-2.journal", std::ios::binary) << twin;
        const auto reports = recoverJournals(at);
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(combinedText(reports), "Recovered " + stem + ".xlsx: 3 rows | Recovered " + stem +
                                             "-2.xlsx: 3 rows");
        EXPECT_EQ(testsupport::folderEntries(at),
                  (std::vector<std::string>{stem + "-2.xlsx", stem + ".xlsx"}));
        // Each workbook holds one journal's rows: between them, both first rows.
        std::set<std::pair<std::int64_t, int>> starts;
        for (const std::string& name : {stem + ".xlsx", stem + "-2.xlsx"}) {
            const QString path = QString::fromStdString(at + "/" + name);
            const common::TimeRecord record = testsupport::timeRecordOfFile(path.toStdString());
            starts.insert({record.anchors.front().wallClock_ms,
                           sheet(path)[1].toArray()[1].toObject()["v"].toInt()});
        }
        EXPECT_EQ(starts, (std::set<std::pair<std::int64_t, int>>{{1000, 0}, {c.secondStart_ms, c.secondBase}}));
    }
}
