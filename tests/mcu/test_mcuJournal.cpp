// The McuData journal as the log store keeps it: rows as they are appended, dropped with the
// log at a new Connect, removed once the save has placed every row, and left behind (for the
// recovery) when the program ends without a save.
#include "journalParser.h"
#include "journalSyncer.h"
#include "mcuLogStore.h"
#include "restrictedFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>

namespace {

mcu::FrameWords frame(int n) {
    mcu::FrameWords f{};
    for (int i = 0; i < mcu::frameWords; ++i)
        f[std::size_t(i)] = std::int16_t(n * 100 + i);
    return f;
}

struct McuJournal : ::testing::Test {
    QStringList journals() const {
        journal::JournalSyncer::instance()->flushAll();
        return QDir(dir.path()).entryList({"*.journal"}, QDir::Files);
    }
    QStringList workbooks() const { return QDir(dir.path()).entryList({"*.xlsx"}, QDir::Files); }
    QTemporaryDir dir;
    int minute = 0;
    mcu::McuLogStore store{[this] { return "2026-12-24-21-" + std::to_string(10 + minute++); }};
};

} // namespace

TEST_F(McuJournal, RowsGoToTheJournalUntilTheSavePlacesThem) {
    store.setJournalFolder(dir.path().toStdString());
    store.excelInit(1);
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(store.append(1, frame(n)));
    ASSERT_EQ(journals().size(), 1);
    const auto j = journal::readJournal(dir.filePath(journals()[0]).toStdString());
    EXPECT_EQ(j.stem, store.sheetTitle());
    ASSERT_EQ(j.mcuRows.size(), 3u);
    EXPECT_EQ(j.mcuRows[2].words, frame(2));

    const auto saved = store.saveClosedLog(dir.path().toStdString());
    EXPECT_TRUE(saved.error.empty()) << saved.error;
    EXPECT_EQ(workbooks().size(), 1);
    EXPECT_TRUE(journals().isEmpty());
}

TEST_F(McuJournal, ANewConnectDropsTheJournalWithTheRows) {
    store.setJournalFolder(dir.path().toStdString());
    store.excelInit(1);
    store.append(1, frame(0));
    ASSERT_EQ(journals().size(), 1);
    store.excelInit(2); // Connect while receiving: the rows are dropped by design
    EXPECT_TRUE(journals().isEmpty());
    store.append(2, frame(1));
    ASSERT_EQ(journals().size(), 1);
    EXPECT_EQ(journal::readJournal(dir.filePath(journals()[0]).toStdString()).mcuRows.size(), 1u);
}

TEST_F(McuJournal, AnEndWithoutASaveLeavesTheJournal) {
    {
        mcu::McuLogStore ending([] { return std::string("2026-12-24-22-00"); });
        ending.setJournalFolder(dir.path().toStdString());
        ending.excelInit(1);
        ending.append(1, frame(7));
    }
    EXPECT_EQ(journals(), QStringList{"2026-12-24-22-00-McuData.journal"});
    EXPECT_TRUE(workbooks().isEmpty());
}

TEST_F(McuJournal, NoJournalUnlessAFolderIsGiven) {
    store.excelInit(1);
    store.append(1, frame(0));
    EXPECT_TRUE(journals().isEmpty());
    EXPECT_TRUE(QDir().entryList({"*.journal"}, QDir::Files).isEmpty());
}

// "Saved" may be said once syncKeptJournals is true: the rows handed over are then on the disk
// although the journal's own syncer (idle here) never ran and no workbook is written yet.
TEST_F(McuJournal, SyncingTheKeptJournalsPutsTheNewestRowsOnTheDisk) {
    const auto idle = std::make_shared<journal::JournalSyncer>(std::chrono::hours(1));
    store.setJournalSyncer(idle);
    store.setJournalFolder(dir.path().toStdString());
    store.excelInit(1);
    for (int n = 0; n < 5; ++n)
        ASSERT_TRUE(store.append(1, frame(n)));
    store.closeLog();
    const QStringList before = QDir(dir.path()).entryList({"*.journal"}, QDir::Files);
    EXPECT_TRUE(before.isEmpty()) << "the idle syncer wrote the journal";

    EXPECT_TRUE(store.syncKeptJournals());
    const QStringList synced = QDir(dir.path()).entryList({"*.journal"}, QDir::Files);
    ASSERT_EQ(synced.size(), 1);
    const auto j = journal::readJournal(dir.filePath(synced[0]).toStdString());
    ASSERT_EQ(j.mcuRows.size(), 5u);
    EXPECT_EQ(j.mcuRows[4].words, frame(4));
    EXPECT_FALSE(j.placed.has_value());
    EXPECT_TRUE(workbooks().isEmpty());

    const auto saved = store.saveKeptLogs(dir.path().toStdString());
    EXPECT_TRUE(saved.error.empty()) << saved.error;
    EXPECT_EQ(workbooks().size(), 1);
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.journal"}, QDir::Files).isEmpty());
    // Nothing handed over: nothing to lose.
    EXPECT_TRUE(store.syncKeptJournals());
}

// A journal that cannot be created (the folder is missing) makes nothing durable before the
// workbooks: the caller must wait for the save before it says "saved".
TEST_F(McuJournal, NoJournalMeansTheRowsAreNotYetDurable) {
    store.setJournalFolder(dir.filePath("missing").toStdString());
    store.excelInit(1);
    ASSERT_TRUE(store.append(1, frame(0)));
    store.closeLog();
    EXPECT_FALSE(store.syncKeptJournals());
    EXPECT_TRUE(store.saveKeptLogs(dir.path().toStdString()).error.empty());
    EXPECT_TRUE(store.syncKeptJournals()); // placed now
}

// A working folder that fills during the log: the workbook goes to the fallback folder and the
// journal does not stay behind in the full folder for a later start to recover a second time.
TEST_F(McuJournal, AFullFolderLeavesNoJournalOnceTheLogIsPlacedElsewhere) {
    testsupport::SmallDisk disk(dir.path().toStdString(), "64k");
    if (!disk.unavailable().empty()) {
        std::cout << "skipped: " << disk.unavailable() << "\n";
        return;
    }
    QTemporaryDir fallback;
    const std::string other = fallback.path().toStdString();
    std::vector<std::string> told;
    store.setFallback({[&](std::string*) { return other; },
                       [&](const std::string& cause, const std::string&) { told.push_back(cause); }});
    store.setJournalFolder(disk.path());
    store.excelInit(1);
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(store.append(1, frame(n)));
    journal::JournalSyncer::instance()->flushAll();
    {
        std::ofstream ballast(disk.path() + "/ballast", std::ios::binary);
        const std::string block(4096, 'b');
        while (ballast.write(block.data(), std::streamsize(block.size())) && ballast.flush()) {
        }
    }
    // More rows than the journal's last page holds: its disk must find room for them.
    for (int n = 3; n < 60; ++n)
        ASSERT_TRUE(store.append(1, frame(n)));
    const auto saved = store.saveClosedLog(disk.path());
    EXPECT_TRUE(saved.error.empty()) << saved.error;
    ASSERT_EQ(saved.written.size(), 1u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(saved.written[0])).absolutePath().toStdString(), other);
    journal::JournalSyncer::instance()->flushAll();
    EXPECT_EQ(testsupport::folderEntries(disk.path()), std::vector<std::string>{"ballast"});
    EXPECT_EQ(testsupport::folderEntries(other).size(), 1u);
    EXPECT_FALSE(told.empty());
}
