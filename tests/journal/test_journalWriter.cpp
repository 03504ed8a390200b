// The journal writer: lines as the parser reads them, the file's name and life, the syncer
// that takes the lines to the disk on its own, and the lock that marks a journal live.
#include "fileLock.h"
#include "journalParser.h"
#include "journalSyncer.h"
#include "journalWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cmath>
#include <fstream>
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

class JournalWriterTest : public ::testing::Test {
protected:
    std::string folder() const { return dir_.path().toStdString(); }
    QStringList journals() const { return QDir(dir_.path()).entryList({"*.journal"}, QDir::Files); }
    QTemporaryDir dir_;
    std::int64_t now_ms_ = 1798148700000;
    std::function<std::int64_t()> clock_ = [this] { return now_ms_++; };
};

} // namespace

TEST_F(JournalWriterTest, McuRowsReadBackThroughTheParser) {
    JournalWriter w;
    w.setClock(clock_);
    w.start(folder(), Kind::McuData, "2026-12-24-21-45-McuData");
    EXPECT_TRUE(journals().isEmpty()) << "no file before the first row";
    w.mcuRow(words(0));
    w.mcuRow(words(-32752));
    w.mcuRow(words(32752));
    w.flush();
    EXPECT_EQ(w.path(), folder() + "/2026-12-24-21-45-McuData.journal");
    const auto c = readJournal(w.path());
    EXPECT_EQ(c.kind, Kind::McuData);
    EXPECT_EQ(c.stem, "2026-12-24-21-45-McuData");
    ASSERT_EQ(c.mcuRows.size(), 3u);
    EXPECT_EQ(c.mcuRows[0].wallClock_ms, 1798148700000);
    EXPECT_EQ(c.mcuRows[1].words, words(-32752));
    EXPECT_EQ(c.mcuRows[1].words[0], -32768);
    EXPECT_EQ(c.mcuRows[2].words[31], 32767);
    EXPECT_EQ(c.mcuRows[2].wallClock_ms, 1798148700002);
}

TEST_F(JournalWriterTest, SmLinesKeepEveryDoubleExactly) {
    const double values[] = {3712.4, -0.0, 0.1 + 0.2, -std::numeric_limits<double>::max(), 5e-324, 4200.0};
    JournalWriter w;
    w.setClock(clock_);
    w.start(folder(), Kind::SmData, "s-SmData");
    w.stepStart(3, 2, "constant current -930 mA until below 2500 mV\nor above");
    int t = 0;
    for (double v : values)
        w.smRow(3, 2, t++, v, -v);
    w.testEnd("ended");
    w.testEnd("finished"); // the winding-up test phase: not written
    w.flush();
    const auto c = readJournal(w.path());
    ASSERT_EQ(c.steps.size(), 1u);
    EXPECT_EQ(c.steps[0].description, "constant current -930 mA until below 2500 mV or above");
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
}

TEST_F(JournalWriterTest, TheAppendingThreadNeverTouchesTheDisk) {
    // A syncer that never ticks during the test: the file appears only with a flush.
    auto idle = std::make_shared<JournalSyncer>(std::chrono::hours(1));
    JournalWriter w;
    w.setSyncer(idle);
    w.start(folder(), Kind::McuData, "quiet-McuData");
    for (int i = 0; i < 10; ++i)
        w.mcuRow(words(i));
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
    a.smRow(1, 1, 0, 1, 2);
    b.smRow(1, 1, 0, 1, 2);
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
    w.setClock(clock_);
    w.start(folder(), Kind::McuData, "m-McuData");
    for (int i = 0; i < 5; ++i)
        w.mcuRow(words(i));
    w.flush();
    const std::string path = w.path();
    w.placed(3, folder() + "/m-McuData.xlsx");
    ASSERT_EQ(journals(), QStringList{"m-McuData.journal"});
    auto c = readJournal(path);
    ASSERT_TRUE(c.placed);
    EXPECT_EQ(c.placed->rows, 3);
    EXPECT_EQ(c.placed->file, "m-McuData.xlsx");
    w.placed(5, "m-McuData-part2.xlsx");
    EXPECT_TRUE(journals().isEmpty());
    EXPECT_TRUE(w.path().empty());
    // The log is done: further rows start nothing.
    w.mcuRow(words(9));
    EXPECT_TRUE(journals().isEmpty());
}

TEST_F(JournalWriterTest, StopLeavesTheFileDiscardRemovesIt) {
    {
        JournalWriter w;
        w.start(folder(), Kind::SmData, "kept-SmData");
        w.smRow(1, 1, 0, 1, 2);
    } // the program ends without a save
    EXPECT_EQ(journals(), QStringList{"kept-SmData.journal"});
    EXPECT_EQ(readJournal(dir_.filePath("kept-SmData.journal").toStdString()).smRows.size(), 1u);

    JournalWriter w;
    w.start(folder(), Kind::SmData, "dropped-SmData");
    w.smRow(1, 1, 0, 1, 2);
    w.start(folder(), Kind::SmData, "next-SmData"); // a new test start drops the rows
    EXPECT_EQ(journals(), QStringList{"kept-SmData.journal"});
}

TEST_F(JournalWriterTest, TheSyncerTakesLinesToTheDiskOnItsOwn) {
    auto syncer = std::make_shared<JournalSyncer>(std::chrono::milliseconds(10));
    JournalWriter w;
    w.setSyncer(syncer);
    w.start(folder(), Kind::McuData, "sync-McuData");
    for (int i = 0; i < 100; ++i)
        w.mcuRow(words(i));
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
    w.mcuRow(words(0));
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

TEST_F(JournalWriterTest, AFolderThatCannotHoldAJournalStopsNothing) {
    JournalWriter w;
    w.start(folder() + "/missing", Kind::SmData, "s-SmData");
    w.smRow(1, 1, 0, 1, 2);
    w.flush();
    w.smRow(1, 1, 1, 1, 2);
    w.flush();
    EXPECT_TRUE(w.path().empty());
    EXPECT_EQ(w.rows(), 2);
}
