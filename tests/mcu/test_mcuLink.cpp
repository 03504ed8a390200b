// The MCU link worker over a real pseudo-terminal, with the simulated MCU's frames and faults
// on the far end: Connect, frames, Disconnect, the log file, re-open, hang-up, faults, the
// close hand-over, program end and failed saves.
#include "linkRig.h"
#include "mcuDataList.h"
#include "mcuLogCheck.h"
#include "mcuSimulator.h"
#include "restrictedFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QSerialPort>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using mcutest::LinkRig;
using Words = std::vector<std::int16_t>;

namespace {

const QString terminated = "Connection terminated and data saved!";
const QString lost = "Port may be removed or occupied";

mcu::FrameWords asFrame(const Words& w) {
    mcu::FrameWords f{};
    for (std::size_t i = 0; i < f.size() && i < w.size(); ++i)
        f[i] = w[i];
    return f;
}

// Sends `count` frames of the simulator as one session and returns the words of each.
std::vector<Words> sendFrames(LinkRig& rig, mcusim::McuSimulator& sim, int count) {
    std::vector<Words> words;
    for (int i = 0; i < count; ++i) {
        rig.send(sim.nextFrame());
        words.push_back(sim.lastWords());
    }
    return words;
}

} // namespace

TEST(McuLink, ConnectFramesDisconnectWritesOneRowPerFrame) {
    LinkRig rig;
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.ports.contains(rig.description); }));
    ASSERT_TRUE(rig.connectLink());
    EXPECT_EQ(rig.logs, QStringList{rig.openText()});

    mcusim::McuSimulator sim({});
    sim.beginSession();
    const auto sent = sendFrames(rig, sim, 6);
    // The first frame lies before the first sync pair of the link: it is not taken.
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.frameLists() == 5; }));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rig.data[std::size_t(i)], mcu::dataList(asFrame(sent[std::size_t(i) + 1]))) << i;

    rig.worker->closeComPort();
    // The emptied fields have taken effect when closeComPort returns; "saved" follows from the
    // save thread once the rows are on the disk.
    EXPECT_EQ(rig.arrivals.last(), "data:empty");
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.count(terminated) == 1; }));
    EXPECT_EQ(rig.arrivals.mid(rig.arrivals.size() - 2), (QStringList{"data:empty", terminated}));
    EXPECT_EQ(rig.mcuFiles(), QStringList{"2021-06-30-09-05-McuData.xlsx"});
    const auto rows = mcutest::readMcuLog(rig.outPath("2021-06-30-09-05-McuData.xlsx"));
    ASSERT_EQ(rows.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rows[std::size_t(i)], asFrame(sent[std::size_t(i) + 1])) << i;
    // The events: the link named, then the log's file with its rows, after "saved".
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.lastEvent(mcu::McuEvent::Kind::Placed) != nullptr; }));
    ASSERT_FALSE(rig.events.empty());
    EXPECT_EQ(rig.events.front().kind, mcu::McuEvent::Kind::Linked);
    EXPECT_EQ(rig.events.front().comName, rig.comName.toStdString());
    const mcu::McuEvent* placed = rig.lastEvent(mcu::McuEvent::Kind::Placed);
    ASSERT_EQ(placed->placed.size(), 1u);
    EXPECT_EQ(placed->placed[0].path, rig.outPath("2021-06-30-09-05-McuData.xlsx").toStdString());
    EXPECT_EQ(placed->placed[0].firstRow, 1);
    EXPECT_EQ(placed->placed[0].rows, 5);

    // A second close with no link named changes nothing.
    const auto notices = rig.data.size() + std::size_t(rig.logs.size());
    rig.worker->closeComPort();
    EXPECT_EQ(rig.data.size() + std::size_t(rig.logs.size()), notices);
}

TEST(McuLink, ConnectAndDisconnectWithoutAFrameWritesNoFile) {
    LinkRig rig;
    ASSERT_TRUE(rig.connectLink());
    rig.worker->closeComPort();
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.count(terminated) == 1; }));
    EXPECT_EQ(rig.logs, (QStringList{rig.openText(), terminated}));
    EXPECT_TRUE(rig.mcuFiles().isEmpty());
}

TEST(McuLink, ConnectWhileReceivingStartsAFreshLogSilently) {
    LinkRig rig;
    int minute = 0;
    rig.worker->setFileStampSource(
        [&minute] { return "2021-06-30-09-0" + std::to_string(minute++); });
    ASSERT_TRUE(rig.connectLink());
    const std::string firstStamp = "2021-06-30-09-0" + std::to_string(minute - 1);
    mcusim::McuSimulator sim({});
    sim.beginSession();
    sendFrames(rig, sim, 4);
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.frameLists() == 3; }));

    // Connect again while frames come: the port is closed and opened again.
    ASSERT_TRUE(rig.connectLink());
    EXPECT_EQ(rig.count(rig.openText()), 2);
    const std::string secondStamp = "2021-06-30-09-0" + std::to_string(minute - 1);
    EXPECT_NE(firstStamp, secondStamp);
    sim.beginSession();
    const auto sent = sendFrames(rig, sim, 3);
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.frameLists() == 5; }));
    rig.worker->closeComPort();

    EXPECT_EQ(rig.count(lost), 0);
    EXPECT_EQ(rig.count("Port is occuped!"), 0);
    EXPECT_EQ(rig.mcuFiles(), QStringList{QString::fromStdString(secondStamp) + "-McuData.xlsx"});
    const auto rows = mcutest::readMcuLog(rig.outPath(rig.mcuFiles().at(0)));
    EXPECT_EQ(rows, (std::vector<mcu::FrameWords>{asFrame(sent[1]), asFrame(sent[2])}));
}

TEST(McuLink, AHangUpHaltsTheLinkAndDisconnectWritesItsRows) {
    LinkRig rig;
    ASSERT_TRUE(rig.connectLink());
    mcusim::McuSimulator sim({});
    sim.beginSession();
    const auto sent = sendFrames(rig, sim, 4);
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.frameLists() == 3; }));
    rig.pty.hangUp();
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.count(lost) == 1; }));
    const mcu::McuEvent* lostEvent = rig.lastEvent(mcu::McuEvent::Kind::Lost);
    ASSERT_TRUE(lostEvent);
    EXPECT_FALSE(lostEvent->cause.empty());
    // The window keeps showing the last frame: no empty list came.
    EXPECT_FALSE(rig.data.back().isEmpty());
    EXPECT_EQ(rig.lastFrame(), mcu::dataList(asFrame(sent[3])));
    EXPECT_EQ(rig.linkStateView().portDataTxRxEnableFlag, 0);

    rig.worker->closeComPort();
    EXPECT_TRUE(LinkRig::waitFor([&] { return rig.logs.last() == terminated; }));
    EXPECT_EQ(rig.count(lost), 1);
    rig.worker->waitForSaves(); // the text comes once the journal holds the rows, the workbook after
    const auto rows = mcutest::readMcuLog(rig.outPath("2021-06-30-09-05-McuData.xlsx"));
    EXPECT_EQ(rows.size(), 3u);
}

// Each fault the simulator injects, on the real link: which frames come through, what the
// status line says, and that the log holds exactly the frames shown.
TEST(McuLink, InjectedFaultsCostAtMostTheDamagedFrame) {
    struct Case {
        mcusim::Fault fault;
        std::vector<int> counters; // element 0 of each frame shown
        int dropped;               // "Bad frames dropped: N" at the end, 0 for none
    };
    const int syncWordSplit = -1; // stands for the second half of the frame with the sync word
    const Case cases[] = {
        {mcusim::Fault::None, {1, 2, 3, 4, 5, 6}, 0},
        {mcusim::Fault::MidFrame, {1, 2, 3, 4, 5, 6}, 0},
        {mcusim::Fault::OddOffset, {1, 2, 3, 4, 5, 6}, 0},
        {mcusim::Fault::SyncInFrame, {1, 2, syncWordSplit, 3, 4, 5, 6}, 0},
        {mcusim::Fault::LostByte, {1, 3, 4, 5, 6}, 1},
        {mcusim::Fault::Garbage, {1, 2, 4, 5, 6}, 1},
        {mcusim::Fault::LongFrame, {1, 3, 4, 5, 6}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(mcusim::faultName(c.fault));
        LinkRig rig;
        ASSERT_TRUE(rig.connectLink());
        mcusim::SimOptions options;
        options.fault = c.fault;
        options.faultFrame = 2;
        mcusim::McuSimulator sim(options);
        sim.beginSession();
        const auto sent = sendFrames(rig, sim, 7);
        const int expected = int(c.counters.size());
        ASSERT_TRUE(LinkRig::waitFor([&] { return rig.frameLists() >= expected; }, 30000))
            << rig.frameLists() << " frames";
        std::vector<QVariantList> shown;
        for (const QVariantList& l : rig.data)
            if (!l.isEmpty())
                shown.push_back(l);
        ASSERT_EQ(int(shown.size()), expected);
        for (int i = 0; i < expected; ++i) {
            const int counter = c.counters[std::size_t(i)];
            if (counter == syncWordSplit) {
                // Words 13..31 of frame 2, filled up with zeros.
                const Words& f2 = sent[2];
                mcu::FrameWords rest{};
                std::copy(f2.begin() + 13, f2.end(), rest.begin());
                EXPECT_EQ(shown[std::size_t(i)], mcu::dataList(rest));
            } else if (c.fault == mcusim::Fault::SyncInFrame && counter == 2) {
                mcu::FrameWords head{};
                std::copy(sent[2].begin(), sent[2].begin() + 12, head.begin());
                EXPECT_EQ(shown[std::size_t(i)], mcu::dataList(head));
            } else {
                EXPECT_EQ(shown[std::size_t(i)], mcu::dataList(asFrame(sent[std::size_t(counter)])))
                    << i;
            }
        }
        const QString droppedText = QStringLiteral("Bad frames dropped: %1").arg(c.dropped);
        if (c.dropped > 0)
            EXPECT_TRUE(rig.logs.contains(droppedText)) << rig.logs.join(" | ").toStdString();
        else
            EXPECT_FALSE(rig.logs.join("|").contains("Bad frames dropped"));
        EXPECT_EQ(rig.count(lost), 0);

        rig.worker->closeComPort();
        const auto rows = mcutest::readMcuLog(rig.outPath("2021-06-30-09-05-McuData.xlsx"));
        ASSERT_EQ(rows.size(), shown.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(mcu::dataList(rows[i]), shown[i]) << i;
    }
}

// closeComPort while the worker waits for bytes that never come: the wait never times out
// here, so only the wake-up can end it.
TEST(McuLink, CloseWhileTheWorkerWaitsReturnsAndNoStaleFrameShows) {
    LinkRig rig;
    rig.worker->setListingInterval(std::chrono::hours(1));
    ASSERT_TRUE(rig.connectLink());
    mcusim::McuSimulator sim({});
    sim.beginSession();
    sendFrames(rig, sim, 40);
    // Let the worker take every frame while this thread handles no event, so that the
    // window's queue holds the frames when the link closes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (rig.worker->mcuLog().rowCount() < 39 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(rig.worker->mcuLog().rowCount(), 39u);
    EXPECT_EQ(rig.frameLists(), 0);

    rig.worker->closeComPort();
    EXPECT_TRUE(LinkRig::waitFor([&] { return rig.logs.last() == terminated; }));
    // The queued frames of the closed link arrive now and are dropped.
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.worker->staleNoticesDropped() == 39; }));
    EXPECT_EQ(rig.frameLists(), 0);
    ASSERT_EQ(rig.data.size(), 1u);
    EXPECT_TRUE(rig.data[0].isEmpty());
    EXPECT_EQ(mcutest::readMcuLog(rig.outPath("2021-06-30-09-05-McuData.xlsx")).size(), 39u);

    // And with no byte at all on a fresh link.
    ASSERT_TRUE(rig.connectLink());
    rig.worker->closeComPort();
    EXPECT_TRUE(LinkRig::waitFor([&] { return rig.count(terminated) == 2; }));
}

TEST(McuLink, ProgramEndStopsAWaitingWorker) {
    LinkRig rig;
    rig.worker->setListingInterval(std::chrono::hours(1));
    ASSERT_TRUE(rig.connectLink());
    rig.worker->stopAndWait();
    EXPECT_TRUE(rig.worker->isFinished());
    // With the worker gone, a close still completes in the calling thread.
    rig.worker->closeComPort();
    EXPECT_TRUE(LinkRig::waitFor([&] { return rig.logs.last() == terminated; }));
}

TEST(McuLink, APortHeldByAnotherProgramIsOccupied) {
    LinkRig rig;
    QSerialPort holder(QString::fromStdString(rig.pty.slavePath()));
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    ASSERT_TRUE(rig.connectLink());
    EXPECT_EQ(rig.logs, QStringList{"Port is occuped!"});
    const mcu::McuEvent* busy = rig.lastEvent(mcu::McuEvent::Kind::Busy);
    ASSERT_TRUE(busy);
    EXPECT_FALSE(busy->cause.empty());
    EXPECT_EQ(rig.linkStateView().portDataTxRxEnableFlag, 0);
    EXPECT_EQ(rig.linkStateView().comName, rig.comName.toStdString());
    rig.worker->closeComPort();
    EXPECT_TRUE(LinkRig::waitFor([&] { return rig.logs.last() == terminated; }));
    EXPECT_TRUE(rig.mcuFiles().isEmpty());

    // Once the other program lets go, Connect from the halted state opens the port.
    ASSERT_TRUE(rig.connectLink());
    EXPECT_EQ(rig.logs.last(), "Port is occuped!");
    holder.close();
    ASSERT_TRUE(rig.connectLink());
    EXPECT_EQ(rig.logs.last(), rig.openText());
    mcusim::McuSimulator sim({});
    sim.beginSession();
    sendFrames(rig, sim, 3);
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.frameLists() == 2; }));
}

TEST(McuLink, AFailedSaveIsReportedAndItsRowsWrittenAtTheNextClose) {
    LinkRig rig;
    const testsupport::NoFallbackFolder nowhereElse(rig.outPath("logs").section('/', 0, -2).toStdString());
    const QString missing = rig.outPath("logs");
    rig.worker->setOutputDirectory(missing.toStdString());
    ASSERT_TRUE(rig.connectLink());
    mcusim::McuSimulator sim({});
    sim.beginSession();
    sendFrames(rig, sim, 3);
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.frameLists() == 2; }));
    rig.worker->closeComPort();
    // The save runs in the save thread. Neither a journal nor a workbook could be written in
    // the missing folder, so nothing says "saved": the failure is the only text.
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.logs.last().startsWith("McuData save failed"); }));
    EXPECT_EQ(rig.count(terminated), 0);
    EXPECT_TRUE(rig.logs.last().startsWith("McuData save failed")) << rig.logs.last().toStdString();
    EXPECT_TRUE(rig.logs.last().contains("2 rows kept")) << rig.logs.last().toStdString();
    const mcu::McuEvent* failed = rig.lastEvent(mcu::McuEvent::Kind::SaveFailed);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->rowsKept, 2u);
    EXPECT_EQ(rig.logs.last().toStdString(),
              "McuData save failed (" + failed->cause + "); 2 rows kept, saved at the next Disconnect");
    EXPECT_EQ(failed->journal, ""); // the missing folder took no journal either
    EXPECT_EQ(rig.lastEvent(mcu::McuEvent::Kind::Placed), nullptr);

    ASSERT_TRUE(QDir().mkpath(missing));
    rig.worker->setFileStampSource([] { return std::string("2021-06-30-09-06"); });
    ASSERT_TRUE(rig.connectLink());
    sim.beginSession();
    sendFrames(rig, sim, 2);
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.frameLists() == 3; }));
    rig.worker->closeComPort();
    EXPECT_TRUE(LinkRig::waitFor([&] { return rig.logs.last() == terminated; }));
    // The text comes once the rows are synced to the journal; the workbooks follow it.
    rig.worker->waitForSaves();
    EXPECT_EQ(QDir(missing).entryList(QDir::Files, QDir::Name),
              (QStringList{"2021-06-30-09-05-McuData.xlsx", "2021-06-30-09-06-McuData.xlsx"}));
    EXPECT_EQ(mcutest::readMcuLog(missing + "/2021-06-30-09-05-McuData.xlsx").size(), 2u);
    EXPECT_EQ(mcutest::readMcuLog(missing + "/2021-06-30-09-06-McuData.xlsx").size(), 1u);
    // Both logs' files come with one event, the kept log's first.
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.lastEvent(mcu::McuEvent::Kind::Placed) != nullptr; }));
    const mcu::McuEvent* placed = rig.lastEvent(mcu::McuEvent::Kind::Placed);
    ASSERT_EQ(placed->placed.size(), 2u);
    EXPECT_EQ(placed->placed[0].path, (missing + "/2021-06-30-09-05-McuData.xlsx").toStdString());
    EXPECT_EQ(placed->placed[1].path, (missing + "/2021-06-30-09-06-McuData.xlsx").toStdString());
}

// The window falls behind (this thread handles no event while the frames come): it then gets
// the newest frame once instead of working through a backlog, and a status text between the
// frames keeps its place.
TEST(McuLink, FramesTheWindowHasNotShownAreMergedIntoTheNewest) {
    LinkRig rig;
    rig.worker->setFrameMerging(true);
    rig.worker->setListingInterval(std::chrono::hours(1));
    ASSERT_TRUE(rig.connectLink());
    mcusim::McuSimulator sim({});
    sim.beginSession();
    // The first frame ends the start-of-link hunt; 10 frames; a frame of 34 words, dropped
    // with a status text; 10 frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto awaitRows = [&](std::size_t rows) {
        while (rig.worker->mcuLog().rowCount() < rows && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    sendFrames(rig, sim, 11);
    awaitRows(10); // so the status text comes after these frames, whatever the reads
    std::vector<std::uint8_t> tooLong(2 * 34, 0x01);
    tooLong.push_back(0x5A);
    tooLong.push_back(0x5A);
    rig.send(tooLong);
    const auto last = sendFrames(rig, sim, 10);
    awaitRows(20);
    ASSERT_EQ(rig.worker->mcuLog().rowCount(), 20u);
    EXPECT_EQ(rig.frameLists(), 0);

    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.count("Bad frames dropped: 1") == 1 && rig.frameLists() == 2; }, 10000))
        << rig.arrivals.join(" | ").toStdString();
    EXPECT_EQ(rig.arrivals, (QStringList{rig.openText(), "data", "Bad frames dropped: 1", "data"}));
    EXPECT_EQ(rig.lastFrame(), mcu::dataList(asFrame(last.back())));
    EXPECT_EQ(rig.worker->framesMerged(), 18u);
    // Every frame is logged all the same.
    rig.worker->closeComPort();
    EXPECT_EQ(mcutest::readMcuLog(rig.outPath("2021-06-30-09-05-McuData.xlsx")).size(), 20u);
}
