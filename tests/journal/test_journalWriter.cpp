// The journal writer: lines as the parser reads them, the file's name and life, the syncer
// that takes the lines to the disk on its own, and the lock that marks a journal live.
#include "fileLock.h"
#include "journalParser.h"
#include "journalSyncer.h"
#include "journalWriter.h"
#include "restrictedFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <iterator>
#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

#include "waitFor.h"

using namespace journal;

namespace {

std::array<std::int16_t, 32> words(int base) {
    std::array<std::int16_t, 32> w{};
    for (int i = 0; i < 32; ++i)
        w[std::size_t(i)] = std::int16_t(base - 16 + i);
    return w;
}

// A syncer whose own ticks never come within a test.
std::shared_ptr<JournalSyncer> idleSyncer() {
    return std::make_shared<JournalSyncer>(std::chrono::hours(24));
}

class JournalWriterTest : public ::testing::Test {
protected:
    std::string folder() const { return dir_.path().toStdString(); }
    QStringList journals() const { return QDir(dir_.path()).entryList({"*.journal"}, QDir::Files); }
    std::string text(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A row clock a millisecond a call, the boot clock a day behind the wall clock's origin.
    common::RowTime tick() {
        const std::int64_t n = ticks_++;
        return {1798148700000 + n, 86400000 + n};
    }
    QTemporaryDir dir_;
    std::int64_t ticks_ = 0;
};

} // namespace

TEST_F(JournalWriterTest, McuRowsReadBackThroughTheParser) {
    JournalWriter w;
    w.start(folder(), Kind::McuData, "2026-12-24-21-45-McuData", "6c0b2d7e-95b1-4f43-9d3a-0b8e5a1c2f10");
    EXPECT_TRUE(journals().isEmpty()) << "no file before the first row";
    w.mcuRow(tick(), words(0));
    w.mcuRow(tick(), words(-32752));
    w.mcuRow(tick(), words(32752));
    w.flush();
    EXPECT_EQ(w.path(), folder() + "/2026-12-24-21-45-McuData.journal");
    const auto c = readJournal(w.path());
    EXPECT_EQ(c.kind, Kind::McuData);
    EXPECT_EQ(c.version, 3);
    EXPECT_EQ(c.stem, "2026-12-24-21-45-McuData");
    EXPECT_EQ(c.journalId.size(), 32u);
    EXPECT_EQ(c.lastRecord, 3);
    EXPECT_EQ(c.bootId, "6c0b2d7e-95b1-4f43-9d3a-0b8e5a1c2f10");
    ASSERT_EQ(c.mcuRows.size(), 3u);
    EXPECT_EQ(c.mcuRows[0].wallClock_ms, 1798148700000);
    EXPECT_EQ(c.mcuRows[0].boottime_ms, 86400000);
    EXPECT_EQ(c.mcuRows[2].boottime_ms, 86400002);
    EXPECT_EQ(c.mcuRows[1].words, words(-32752));
    EXPECT_EQ(c.mcuRows[1].words[0], -32768);
    EXPECT_EQ(c.mcuRows[2].words[31], 32767);
    EXPECT_EQ(c.mcuRows[2].wallClock_ms, 1798148700002);
}

// The exact bytes of version 3, checksums computed apart from the program (zlib.crc32 of the
// journal's id and the line).
TEST_F(JournalWriterTest, Version3LinesExactly) {
    const std::string id = "0123456789abcdef0123456789abcdef";
    JournalWriter sm;
    sm.start(folder(), Kind::SmData, "2026-12-24-21-45-SmData", "6c0b2d7e-95b1-4f43-9d3a-0b8e5a1c2f10", id);
    sm.stepStart({1798148700000, 86400000}, 2, 1, "constant current 1860 mA until 4350 mV");
    sm.smRow({1798148700100, 86400100}, 2, 1, 0, 3712.4, -0.001);
    sm.testEnd({1798148703000, 86403000}, "ended");
    sm.flush();
    const std::string path = sm.path();
    // Not every row placed (one more taken): the W line stays in the file.
    sm.smRow({1798148703500, 86403500}, 2, 1, 1, 3712.5, 0);
    sm.placed({1798148704000, 86404000}, 1, folder() + "/2026-12-24-21-45-SmData.xlsx");
    sm.stop();
    const std::string expected =
        "varnholt-journal 3 SmData 2026-12-24-21-45-SmData 6c0b2d7e-95b1-4f43-9d3a-0b8e5a1c2f10 "
        "0123456789abcdef0123456789abcdef *3881b204\n"
        "P 1 1798148700000 86400000 2 1 constant current 1860 mA until 4350 mV *b1aa2a97\n"
        "S 2 1798148700100 86400100 2 1 0 3712.4 -0.001 *0b700c8c\n"
        "E 3 1798148703000 86403000 ended *16ada614\n"
        "S 4 1798148703500 86403500 2 1 1 3712.5 0 *6ee97e9c\n"
        "W 5 1798148704000 86404000 1 2026-12-24-21-45-SmData.xlsx *7794342d\n";
    EXPECT_EQ(text(path), expected);

    JournalWriter mcu;
    mcu.start(folder(), Kind::McuData, "m-McuData", "", id); // boot unknown
    mcu.mcuRow({1798148700000, -1}, words(0));
    mcu.flush();
    EXPECT_EQ(text(mcu.path()),
              "varnholt-journal 3 McuData m-McuData - 0123456789abcdef0123456789abcdef *dd8d9c8d\n"
              "F 1 1798148700000 -1 -16 -15 -14 -13 -12 -11 -10 -9 -8 -7 -6 -5 -4 -3 -2 -1 0 1 2 3 4 "
              "5 6 7 8 9 10 11 12 13 14 15 *3ab86dac\n");
    const auto c = readJournal(mcu.path());
    EXPECT_EQ(c.bootId, "");
    ASSERT_EQ(c.mcuRows.size(), 1u);
    EXPECT_EQ(c.mcuRows[0].boottime_ms, -1);
}

// The W line that recovery appends is in the journal's own version.
TEST(JournalLines, PlacedLineInEitherVersion) {
    EXPECT_EQ(placedLine(1, {5, 99}, 3, "/some/folder/a.xlsx"), "W 5 3 a.xlsx\n");
    EXPECT_EQ(placedLine(1, {5, 99}, 0, ""), "W 5 0 -\n");
    EXPECT_EQ(placedLine(2, {1798148704000, 86404000}, 1, "2026-12-24-21-45-SmData.xlsx"),
              "W 1798148704000 86404000 1 2026-12-24-21-45-SmData.xlsx *ebd2ead4\n");
    EXPECT_EQ(placedLine(3, {1798148704000, 86404000}, 1, "2026-12-24-21-45-SmData.xlsx",
                         "0123456789abcdef0123456789abcdef", 7),
              "W 7 1798148704000 86404000 1 2026-12-24-21-45-SmData.xlsx *3393520d\n");
    JournalParser v1;
    v1.feed("varnholt-journal 1 McuData m\n" + placedLine(1, {5, 99}, 0, ""));
    EXPECT_EQ(v1.contents().placed->rows, 0);
}

TEST_F(JournalWriterTest, SmLinesKeepEveryDoubleExactly) {
    const double values[] = {3712.4, -0.0, 0.1 + 0.2, -std::numeric_limits<double>::max(), 5e-324, 4200.0};
    JournalWriter w;
    w.start(folder(), Kind::SmData, "s-SmData");
    w.stepStart(tick(), 3, 2, "constant current -930 mA until below 2500 mV\nor above *12345678");
    int t = 0;
    for (double v : values)
        w.smRow(tick(), 3, 2, t++, v, -v);
    w.testEnd(tick(), "ended");
    w.testEnd(tick(), "finished"); // the winding-up test phase: not written
    w.flush();
    const auto c = readJournal(w.path());
    ASSERT_EQ(c.steps.size(), 1u);
    EXPECT_EQ(c.steps[0].description, "constant current -930 mA until below 2500 mV or above *12345678");
    EXPECT_EQ(c.steps[0].boottime_ms, 86400000);
    ASSERT_EQ(c.smRows.size(), std::size(values));
    for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(c.smRows[i].vcell_mV, values[i]);
        EXPECT_EQ(std::signbit(c.smRows[i].vcell_mV), std::signbit(values[i]));
        EXPECT_EQ(c.smRows[i].icell_mA, -values[i]);
        EXPECT_EQ(c.smRows[i].timeStamp_s, std::int64_t(i));
        EXPECT_EQ(c.smRows[i].testCase, 3);
        EXPECT_EQ(c.smRows[i].step, 2);
    }
    ASSERT_TRUE(c.end);
    EXPECT_EQ(c.end->how, "ended");
    EXPECT_EQ(c.end->boottime_ms, 86400000 + 1 + std::int64_t(std::size(values)));
}

TEST_F(JournalWriterTest, TheAppendingThreadNeverTouchesTheDisk) {
    // A syncer that never ticks during the test: the file appears only with a flush.
    auto idle = std::make_shared<JournalSyncer>(std::chrono::hours(1));
    JournalWriter w;
    w.setSyncer(idle);
    w.start(folder(), Kind::McuData, "quiet-McuData");
    for (int i = 0; i < 10; ++i)
        w.mcuRow(tick(), words(i));
    EXPECT_TRUE(journals().isEmpty());
    EXPECT_TRUE(w.path().empty());
    idle->flushAll();
    EXPECT_EQ(journals(), QStringList{"quiet-McuData.journal"});
    EXPECT_EQ(readJournal(w.path()).mcuRows.size(), 10u);
}

TEST_F(JournalWriterTest, ATakenNameGetsTheNextNumber) {
    std::ofstream(folder() + "/x-SmData.journal") << "someone else's\n";
    JournalWriter a, b;
    a.start(folder(), Kind::SmData, "x-SmData");
    b.start(folder(), Kind::SmData, "x-SmData");
    a.smRow(tick(), 1, 1, 0, 1, 2);
    b.smRow(tick(), 1, 1, 0, 1, 2);
    a.flush();
    b.flush();
    EXPECT_EQ(a.path(), folder() + "/x-SmData-2.journal");
    EXPECT_EQ(b.path(), folder() + "/x-SmData-3.journal");
    QFile other(dir_.filePath("x-SmData.journal"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "someone else's\n");
}

TEST_F(JournalWriterTest, PlacedRemovesOnlyWhenEveryRowIsCovered) {
    JournalWriter w;
    w.start(folder(), Kind::McuData, "m-McuData");
    for (int i = 0; i < 5; ++i)
        w.mcuRow(tick(), words(i));
    w.flush();
    const std::string path = w.path();
    w.placed({1798148800000, 86500000}, 3, folder() + "/m-McuData.xlsx");
    ASSERT_EQ(journals(), QStringList{"m-McuData.journal"});
    auto c = readJournal(path);
    ASSERT_TRUE(c.placed);
    EXPECT_EQ(c.placed->rows, 3);
    EXPECT_EQ(c.placed->file, "m-McuData.xlsx");
    EXPECT_EQ(c.placed->wallClock_ms, 1798148800000);
    EXPECT_EQ(c.placed->boottime_ms, 86500000);
    w.placed(tick(), 5, "m-McuData-part2.xlsx");
    EXPECT_TRUE(journals().isEmpty());
    EXPECT_TRUE(w.path().empty());
    // The log is done: further rows start nothing.
    w.mcuRow(tick(), words(9));
    EXPECT_TRUE(journals().isEmpty());
}

TEST_F(JournalWriterTest, StopLeavesTheFileDiscardRemovesIt) {
    {
        JournalWriter w;
        w.start(folder(), Kind::SmData, "kept-SmData");
        w.smRow(tick(), 1, 1, 0, 1, 2);
    } // the program ends without a save
    EXPECT_EQ(journals(), QStringList{"kept-SmData.journal"});
    EXPECT_EQ(readJournal(dir_.filePath("kept-SmData.journal").toStdString()).smRows.size(), 1u);

    JournalWriter w;
    w.start(folder(), Kind::SmData, "dropped-SmData");
    w.smRow(tick(), 1, 1, 0, 1, 2);
    w.start(folder(), Kind::SmData, "next-SmData"); // a new test start drops the rows
    EXPECT_EQ(journals(), QStringList{"kept-SmData.journal"});
}

TEST_F(JournalWriterTest, TheSyncerTakesLinesToTheDiskOnItsOwn) {
    auto syncer = std::make_shared<JournalSyncer>(std::chrono::milliseconds(10));
    JournalWriter w;
    w.setSyncer(syncer);
    w.start(folder(), Kind::McuData, "sync-McuData");
    for (int i = 0; i < 100; ++i)
        w.mcuRow(tick(), words(i));
    ASSERT_TRUE(testsupport::waitFor([&] {
        try {
            return readJournal(w.path()).mcuRows.size() == 100;
        } catch (const JournalError&) {
            return false;
        }
    }, 5000));
    EXPECT_GE(w.syncs(), 1u);
    // Appends between ticks are gathered: far fewer writes than rows.
    EXPECT_LT(w.writes(), 50u);
}

TEST_F(JournalWriterTest, ALiveJournalIsLockedAndKnown) {
    JournalWriter w;
    w.start(folder(), Kind::McuData, "live-McuData");
    w.mcuRow(tick(), words(0));
    w.flush();
    EXPECT_TRUE(isLiveJournal(w.path()));
    errno = 0;
    EXPECT_EQ(platform::openLockedFile(w.path()), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    const std::string path = w.path();
    w.stop();
    EXPECT_FALSE(isLiveJournal(path));
    const int fd = platform::openLockedFile(path);
    EXPECT_GE(fd, 0);
    ::close(fd);
}

// A folder that refuses the journal at first and takes it later: the syncer keeps trying, and
// the rows taken meanwhile are all in the journal once it exists.
TEST_F(JournalWriterTest, AJournalRefusedAtFirstIsCreatedLaterWithEveryRow) {
    struct Case {
        const char* name;
        // Makes a folder that refuses files; returns it, or "" with the reason in *why.
        std::function<std::string(std::string* why)> refuse;
        std::function<void()> allow;
    };
    std::unique_ptr<testsupport::FrozenFolder> frozen;
    const std::string missing = folder() + "/missing";
    const Case cases[] = {
        {"a folder not there yet", [&](std::string*) { return missing; },
         [&] { ASSERT_EQ(::mkdir(missing.c_str(), 0777), 0); }},
        {"an immutable folder",
         [&](std::string* why) {
             frozen = std::make_unique<testsupport::FrozenFolder>(folder());
             *why = frozen->unavailable();
             return why->empty() ? frozen->path() : std::string();
         },
         [&] { frozen.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const std::string where = c.refuse(&why);
        if (where.empty()) {
            std::cout << "skipped: " << why << "\n";
            continue;
        }
        auto syncer = std::make_shared<JournalSyncer>(std::chrono::milliseconds(5));
        JournalWriter w;
        w.setSyncer(syncer);
        w.start(where, Kind::SmData, "late-SmData");
        w.stepStart(tick(), 1, 1, "rest 600 s, output off");
        w.smRow(tick(), 1, 1, 0, 3700.5, -0.5);
        syncer->flushAll(); // a sync that fails
        w.smRow(tick(), 1, 1, 1, 3700.25, -0.5);
        syncer->flushAll();
        EXPECT_TRUE(w.path().empty());
        EXPECT_TRUE(testsupport::folderEntries(where).empty());
        c.allow();
        w.smRow(tick(), 1, 1, 2, 3700.0, -0.5);
        // The syncer's own ticks create it, with the header first and every row in order.
        ASSERT_TRUE(testsupport::waitFor([&] { return !w.path().empty(); }, 10000));
        w.flush();
        EXPECT_EQ(w.path(), where + "/late-SmData.journal");
        const auto contents = readJournal(w.path());
        EXPECT_EQ(contents.stem, "late-SmData");
        ASSERT_EQ(contents.steps.size(), 1u);
        ASSERT_EQ(contents.smRows.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(contents.smRows[i].timeStamp_s, std::int64_t(i));
        EXPECT_EQ(testsupport::folderEntries(where), std::vector<std::string>{"late-SmData.journal"});
        w.stop();
    }
}

// A disk that fails under a journal in the middle of a log: the journal goes on in the other
// folder with every row once, the old file is never written or synced again and is removed,
// and the fallback is told at once.
TEST_F(JournalWriterTest, AJournalWhoseDiskFailsMovesWithEveryRow) {
    struct Case {
        const char* name;
        int writeError; // on the journal's folder once it has failed, 0: none
        int syncError;
        std::string cause;
        int callsToFail; // the old file's writes and syncs up to the failure
    };
    const Case cases[] = {
        {"a full disk", ENOSPC, 0, "No space left on device", 1},
        {"a write error", EIO, 0, "Input/output error", 1},
        {"a failed sync", 0, EIO, "Input/output error", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work, other;
        const std::string workFolder = work.path().toStdString();
        const std::string otherFolder = other.path().toStdString();
        bool failing = false;
        int callsAfterFailure = 0;
        const auto fault = [&](int error) {
            return [&, error](const std::string& f) {
                if (!failing || f != workFolder)
                    return 0;
                ++callsAfterFailure;
                return error;
            };
        };
        std::vector<std::pair<std::string, std::string>> told;
        JournalWriter w;
        w.setSyncer(idleSyncer()); // only the test's own flushes run
        w.setFallback({[&](std::string*) { return otherFolder; },
                       [&](const std::string& cause, const std::string& f) { told.emplace_back(cause, f); }});
        w.setFaults(fault(c.writeError), fault(c.syncError));
        w.start(workFolder, Kind::McuData, "moved-McuData");
        for (int i = 0; i < 3; ++i)
            w.mcuRow(tick(), words(i));
        ASSERT_TRUE(w.flush());
        const std::string first = w.path();
        w.mcuRow(tick(), words(3));
        failing = true;
        // The sync case writes the row, then its sync fails: the row counts as lost there.
        EXPECT_TRUE(w.flush());
        const int callsAtMove = callsAfterFailure;
        EXPECT_EQ(callsAtMove, c.callsToFail);
        w.mcuRow(tick(), words(4));
        EXPECT_TRUE(w.flush());
        EXPECT_EQ(callsAfterFailure, callsAtMove); // the old file is left alone
        EXPECT_EQ(w.path(), otherFolder + "/moved-McuData.journal");
        EXPECT_FALSE(QFile::exists(QString::fromStdString(first)));
        EXPECT_FALSE(isLiveJournal(first));
        const auto contents = readJournal(w.path());
        EXPECT_EQ(contents.stem, "moved-McuData");
        ASSERT_EQ(contents.mcuRows.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(contents.mcuRows[i].words, words(int(i)));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first, c.cause);
        EXPECT_EQ(told[0].second, otherFolder);
        w.stop();
    }
}

// A failed journal with no folder to go to keeps its rows in memory and moves them all once a
// folder takes them; a log placed meanwhile removes the journal even where its disk is full.
TEST_F(JournalWriterTest, AFailedJournalWaitsForAFolderAndGoesWhenPlaced) {
    QTemporaryDir work, other;
    const std::string workFolder = work.path().toStdString();
    const std::string otherFolder = other.path().toStdString();
    bool full = false;
    bool fallbackReady = false;
    const auto fault = [&](const std::string& f) { return full && f == workFolder ? ENOSPC : 0; };
    JournalWriter w;
    w.setSyncer(idleSyncer()); // only the test's own flushes run
    w.setFallback({[&](std::string* why) {
                       *why = "not yet";
                       return fallbackReady ? otherFolder : std::string();
                   },
                   {}});
    w.setFaults(fault, fault);
    w.start(workFolder, Kind::SmData, "wait-SmData");
    w.smRow(tick(), 1, 1, 0, 3700, -1);
    ASSERT_TRUE(w.flush());
    full = true;
    w.smRow(tick(), 1, 1, 1, 3701, -1);
    EXPECT_FALSE(w.flush());
    w.smRow(tick(), 1, 1, 2, 3702, -1);
    EXPECT_FALSE(w.flush());
    EXPECT_EQ(w.path(), workFolder + "/wait-SmData.journal");
    fallbackReady = true;
    w.smRow(tick(), 1, 1, 3, 3703, -1);
    ASSERT_TRUE(w.flush());
    EXPECT_EQ(w.path(), otherFolder + "/wait-SmData.journal");
    EXPECT_TRUE(testsupport::folderEntries(workFolder).empty());
    ASSERT_EQ(readJournal(w.path()).smRows.size(), 4u);

    // The same log placed while no folder takes its journal: the journal goes all the same.
    JournalWriter placedLog;
    placedLog.setSyncer(idleSyncer());
    fallbackReady = false;
    full = false;
    placedLog.setFallback({[&](std::string*) { return std::string(); }, {}});
    placedLog.setFaults(fault, fault);
    placedLog.start(workFolder, Kind::SmData, "placed-SmData");
    for (int i = 0; i < 4; ++i)
        placedLog.smRow(tick(), 1, 1, i, 3700, -1);
    ASSERT_TRUE(placedLog.flush());
    full = true;
    EXPECT_FALSE(placedLog.placed(tick(), 2, otherFolder + "/placed-SmData.xlsx"));
    EXPECT_EQ(testsupport::folderEntries(workFolder), std::vector<std::string>{"placed-SmData.journal"});
    EXPECT_TRUE(placedLog.placed(tick(), 4, otherFolder + "/placed-SmData-part2.xlsx"));
    EXPECT_TRUE(testsupport::folderEntries(workFolder).empty());
    w.stop();
}
