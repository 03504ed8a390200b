// The data replay over a real pseudo-terminal, with the simulated MCU running on the master
// side in its own thread: it streams frames at its rate and records the replay records.
#include "linkRig.h"
#include "mcuDataLog.h"
#include "mcuLogCheck.h"
#include "mcuSimulator.h"
#include "simRunner.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using mcutest::LinkRig;

namespace {

const QString terminated = "Connection terminated and data saved!";

// The simulated MCU on the rig's terminal, streaming once a session is started.
struct RunningSim {
    explicit RunningSim(LinkRig& rig, double rate_Hz)
        : sim(options(rate_Hz)), runner(sim, rig.pty.masterFd(), false) {
        thread = std::thread([this] { runner.run(); });
    }
    ~RunningSim() { stop(); }
    void stop() {
        if (thread.joinable()) {
            runner.stop();
            thread.join();
        }
    }
    static mcusim::SimOptions options(double rate_Hz) {
        mcusim::SimOptions o;
        o.rate_Hz = rate_Hz;
        return o;
    }
    mcusim::McuSimulator sim;
    mcusim::SimRunner runner;
    std::thread thread;
};

// A run file as this program writes it, with the given voltage, current and temperature rows,
// in the folder `folder` of the rig's output folder.
std::string writeRunFile(const LinkRig& rig, const std::vector<mcu::ReplayRecord>& rows,
                         const QString& folder = "runs") {
    QDir().mkpath(rig.outPath(folder));
    mcu::McuDataLog log("2021-06-29-10-00");
    for (const mcu::ReplayRecord& r : rows) {
        mcu::FrameWords f{};
        f[1] = r.vcell_mV;
        f[2] = r.icell_mA;
        f[5] = r.tcell_C;
        log.append(f);
    }
    return log.save(rig.outPath(folder).toStdString()).at(0);
}

QStringList after(const QStringList& logs, const QString& text) {
    const int at = logs.lastIndexOf(text);
    return at < 0 ? QStringList() : logs.mid(at + 1);
}

} // namespace

TEST(McuReplay, ThreeRowsGiveTheMcuThreeRecordsAndTheLogThreeRows) {
    LinkRig rig;
    RunningSim mcu(rig, 5.0);
    ASSERT_TRUE(rig.connectLink());
    mcu.runner.startSession();
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.frameLists() >= 2; }));

    const std::vector<mcu::ReplayRecord> rows = {{3700, -500, 25}, {3650, 1200, -5}, {4200, 0, 60}};
    rig.worker->startTransmitMcuData(QString::fromStdString(writeRunFile(rig, rows)));
    EXPECT_EQ(rig.logs.last(), "Load McuData runfile!");
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.count(terminated) == 1; }));
    EXPECT_EQ(after(rig.logs, "Load McuData runfile!"),
              (QStringList{rig.openText(), "Start transmition!", "Start transmition!",
                           "Start transmition!", "Start transmition!", terminated}));
    // The worker's own close at the end: the empty list, then the closing text.
    EXPECT_EQ(rig.arrivals.mid(rig.arrivals.lastIndexOf("data:empty")), (QStringList{"data:empty", terminated}));
    EXPECT_EQ(rig.linkStateView().phase, mcu::LinkPhase::Idle);
    mcu.stop();

    // Exactly the record bytes of each row, in order.
    const auto& records = mcu.sim.records();
    ASSERT_EQ(records.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        const auto expected = mcu::encodeReplayRecord(rows[k]);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), records[k].bytes.begin())) << k;
    }
    EXPECT_EQ(records[0].bytes,
              (std::array<std::uint8_t, 7>{0x5A, 0x5A, 0x74, 0x0E, 0x0C, 0xFE, 0x19}));

    // The log of the replay: one row per record, each the MCU's answer to its record. The
    // worker writes it after its closing notices (renamed into place when complete).
    ASSERT_TRUE(LinkRig::waitFor(
        [&] { return QFile::exists(rig.outPath("2021-06-30-09-05-McuData.xlsx")); }));
    const auto logged = mcutest::readMcuLog(rig.outPath("2021-06-30-09-05-McuData.xlsx"));
    ASSERT_EQ(logged.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(logged[k][1], rows[k].vcell_mV) << k;
        EXPECT_EQ(logged[k][2], rows[k].icell_mA) << k;
        EXPECT_EQ(logged[k][5], rows[k].tcell_C) << k;
    }
    // One record per frame from the replay's start: record k follows exactly one frame more
    // than record k - 1, and the frame that answers it (counter = frames sent before) is
    // logged in row k.
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(records[k].framesSentBefore, logged[k][0]) << k;
        if (k > 0) {
            EXPECT_EQ(records[k].framesSentBefore, records[k - 1].framesSentBefore + 1) << k;
        }
    }
}

TEST(McuReplay, DataTransmitWithoutALinkAsksForAPort) {
    LinkRig rig;
    rig.worker->startTransmitMcuData(rig.outPath("any.xlsx"));
    EXPECT_EQ(rig.logs, QStringList{"Please open port first!"});
    const mcu::LinkView v = rig.linkStateView();
    EXPECT_EQ(v.portOpenFlag, 0);
    EXPECT_EQ(v.mcuDataTxFlag, 0);
    EXPECT_EQ(v.phase, mcu::LinkPhase::Idle);

    // Later Connects are ordinary links without a replay.
    ASSERT_TRUE(rig.connectLink());
    EXPECT_EQ(rig.linkStateView().mcuDataTxFlag, 0);
}

// A run file that cannot be replayed: the failure text, the link re-opened, no record sent.
TEST(McuReplay, ABadRunFileStartsNoReplay) {
    struct Case {
        const char* name;
        std::function<std::string(LinkRig&)> path;
    };
    const Case cases[] = {
        {"no such file", [](LinkRig& rig) { return rig.outPath("missing.xlsx").toStdString(); }},
        {"temperature out of range",
         [](LinkRig& rig) {
             // A McuData log can hold 200 in TCELL(C); a record's 8-bit field cannot.
             QDir().mkpath(rig.outPath("runs"));
             mcu::McuDataLog log("2021-06-29-10-00");
             mcu::FrameWords ok{}, bad{};
             ok[1] = bad[1] = 3700;
             ok[5] = 25;
             bad[5] = 200;
             log.append(ok);
             log.append(bad);
             return log.save(rig.outPath("runs").toStdString()).at(0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        const std::string path = c.path(rig);
        ASSERT_TRUE(rig.connectLink());
        mcusim::McuSimulator sim({});
        sim.beginSession();
        for (int i = 0; i < 3; ++i)
            rig.send(sim.nextFrame());
        ASSERT_TRUE(LinkRig::waitFor([&] { return rig.frameLists() == 2; }));

        rig.worker->startTransmitMcuData(QString::fromStdString(path));
        // The file is read in the save thread; its failure follows the loading text.
        ASSERT_TRUE(LinkRig::waitFor([&] { return rig.logs.contains("Load McuData runfile failed!"); }));
        const qsizetype failedAt = rig.logs.indexOf("Load McuData runfile failed!");
        ASSERT_GE(failedAt, 1);
        EXPECT_EQ(rig.logs.mid(failedAt - 1, 2),
                  (QStringList{"Load McuData runfile!", "Load McuData runfile failed!"}));
        ASSERT_TRUE(LinkRig::waitFor([&] { return rig.count(rig.openText()) == 2; }));
        EXPECT_EQ(rig.linkStateView().mcuDataTxFlag, 0);
        // The re-opened link receives; a record would have gone out right after its open.
        sim.beginSession();
        for (int i = 0; i < 3; ++i)
            rig.send(sim.nextFrame());
        ASSERT_TRUE(LinkRig::waitFor([&] { return rig.frameLists() == 4; }));
        char buf[16];
        EXPECT_EQ(rig.pty.receive(buf, sizeof buf, 0), 0);
        EXPECT_FALSE(rig.logs.contains("Start transmition!"));
    }
}

TEST(McuReplay, DataTransmitDuringAReplayStartsTheNewFileFromItsFirstRow) {
    LinkRig rig;
    RunningSim mcu(rig, 10.0);
    ASSERT_TRUE(rig.connectLink());
    mcu.runner.startSession();
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.frameLists() >= 1; }));
    rig.worker->startTransmitMcuData(QString::fromStdString(
        writeRunFile(rig, std::vector<mcu::ReplayRecord>(200, {3600, -1000, 30}))));
    ASSERT_TRUE(LinkRig::waitFor([&] { return mcu.runner.recordsReceived() >= 3; }));
    const std::vector<mcu::ReplayRecord> second = {
        {4100, 100, 20}, {4200, 200, 21}, {4300, 300, 22}};
    // The second file goes to a folder of its own (same run file stamp).
    const std::string secondFile = writeRunFile(rig, second, "runs2");
    const long firstCount = mcu.runner.recordsReceived();
    rig.worker->startTransmitMcuData(QString::fromStdString(secondFile));
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.count(terminated) == 1; }));
    mcu.stop();

    const auto& records = mcu.sim.records();
    // The first replay sent nothing more once the second began (at most one record was on
    // its way), and the second went out whole, in order.
    ASSERT_GE(long(records.size()), 3 + 3);
    ASSERT_LE(long(records.size()), firstCount + 1 + 3);
    for (std::size_t k = 0; k < records.size() - 3; ++k)
        EXPECT_EQ(records[k].vcell_mV, 3600) << k;
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(records[records.size() - 3 + k].vcell_mV, second[k].vcell_mV) << k;
    // Only the second replay's log is written.
    ASSERT_TRUE(LinkRig::waitFor(
        [&] { return QFile::exists(rig.outPath("2021-06-30-09-05-McuData.xlsx")); }));
    const auto logged = mcutest::readMcuLog(rig.outPath("2021-06-30-09-05-McuData.xlsx"));
    ASSERT_EQ(logged.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(logged[k][1], second[k].vcell_mV) << k;
    EXPECT_EQ(rig.mcuFiles(), QStringList{"2021-06-30-09-05-McuData.xlsx"});
}

TEST(McuReplay, DisconnectDuringAReplayWritesWhatCameAndSendsNoMore) {
    LinkRig rig;
    RunningSim mcu(rig, 20.0);
    ASSERT_TRUE(rig.connectLink());
    mcu.runner.startSession();
    ASSERT_TRUE(LinkRig::waitFor([&] { return rig.frameLists() >= 1; }));
    rig.worker->startTransmitMcuData(QString::fromStdString(
        writeRunFile(rig, std::vector<mcu::ReplayRecord>(200, {3600, -1000, 30}))));
    ASSERT_TRUE(LinkRig::waitFor([&] { return mcu.runner.recordsReceived() >= 4; }));
    rig.worker->closeComPort();
    const long recordsAtClose = mcu.runner.recordsReceived();
    const long framesAtClose = mcu.runner.framesSent();
    EXPECT_TRUE(LinkRig::waitFor([&] { return rig.logs.last() == terminated; }));
    // The MCU goes on sending; nothing more comes back.
    ASSERT_TRUE(LinkRig::waitFor([&] { return mcu.runner.framesSent() >= framesAtClose + 4; }));
    mcu.stop();
    EXPECT_EQ(long(mcu.sim.records().size()), recordsAtClose);

    const auto logged = mcutest::readMcuLog(rig.outPath("2021-06-30-09-05-McuData.xlsx"));
    // Each record but possibly the last was answered by a logged frame.
    EXPECT_GE(long(logged.size()), recordsAtClose - 1);
    EXPECT_LE(long(logged.size()), recordsAtClose);
    EXPECT_EQ(logged.at(0)[1], 3600);
}
