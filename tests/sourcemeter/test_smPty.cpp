// The real thing over real pseudo-terminals: the simulator program publishes its terminal, the
// worker lists it, connects through our own VISA layer and runs a test on the real clock.
#include "openpyxl.h"
#include "portLister.h"
#include "smTestKit.h"
#include "smuSimulator.h"
#include "threadSourceMeter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <gtest/gtest.h>

using namespace serial;

using smtest::SignalLog;

namespace {

constexpr int waitMs = 60000;

#define PTY_EVENTUALLY(cond)                                                                       \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, waitMs)) << #cond

struct PtyBench : ::testing::Test {
    QTemporaryDir ports, logs;
    QProcess sim;
    std::unique_ptr<Thread_SmComToolHandle> worker;
    std::unique_ptr<SignalLog> spy;
    QString link;

    void startSimulator(const QStringList& extra) {
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.start(VARNHOLT_SMU_SIM,
                  QStringList{"--port-dir", ports.path(), "--link-name", "SMU sim", "--speed", "20",
                              "--soc", "95", "--exit-with-parent"} +
                      extra);
        ASSERT_TRUE(sim.waitForStarted(waitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.canReadLine(); }, waitMs));
        const QString ready = QString::fromUtf8(sim.readLine()).trimmed();
        ASSERT_TRUE(ready.startsWith("ready ")) << ready.toStdString();
        link = ports.filePath("SMU sim");
        ASSERT_TRUE(QFileInfo(link).isSymLink());

        Thread_SmComToolHandle::Seams seams;
        seams.lister = std::make_shared<SystemPortLister>(ports.path().toStdString());
        seams.logDirectory = logs.path().toStdString();
        worker = std::make_unique<Thread_SmComToolHandle>(seams);
        spy = std::make_unique<SignalLog>(worker.get());
        worker->start();
    }

    QString listedPort() const {
        for (const auto& e : spy->events)
            if (e.kind == SignalLog::Event::Kind::Port && e.text.startsWith("SMU sim - /dev/pts/"))
                return e.text;
        return {};
    }

    void connectToSimulator() {
        PTY_EVENTUALLY(!listedPort().isEmpty());
        worker->openComPort(listedPort());
        PTY_EVENTUALLY(!spy->logs().isEmpty());
        ASSERT_EQ(spy->logs().first(),
                  QString::fromStdString(smusim::SmuSimulator::identity()) + "\n");
    }

    QStringList smDataFiles() const {
        return QDir(logs.path()).entryList({"*SmData*.xlsx"}, QDir::Files);
    }

    void TearDown() override {
        if (worker)
            worker->stopAndWait();
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(waitMs);
        }
    }
};

} // namespace

TEST_F(PtyBench, ARunOverTheSimulatorsTerminalThroughOurVisaLayer) {
    startSimulator({});
    connectToSimulator();
    worker->startTest(0);
    PTY_EVENTUALLY(spy->samples >= 3);
    worker->endTest(1);
    EXPECT_EQ(spy->trace().mid(1),
              (QStringList{"log:Test start!", "log:End test succeed!", "done"}));
    PTY_EVENTUALLY(spy->hasLog("Testcase is finished."));
    const QStringList files = smDataFiles();
    ASSERT_EQ(files.size(), 1);
    const QJsonArray rows = testsupport::readWithOpenpyxl(logs.filePath(files[0]))["cells"]
                                .toObject()["Sheet"]
                                .toArray();
    ASSERT_EQ(rows.size(), spy->samples + 1);
    // The sample after End test reads the output-off mode's 1 mA.
    EXPECT_EQ(rows.last().toArray()[2].toObject()["v"].toDouble(), -1.0);
    for (int r = 1; r + 1 < rows.size(); ++r) {
        const QJsonArray row = rows[r].toArray();
        EXPECT_EQ(row[0].toObject()["v"].toInt(), r - 1);
        const double v = row[1].toObject()["v"].toDouble(), i = row[2].toObject()["v"].toDouble();
        EXPECT_GT(v, 4000.0); // a nearly full cell on a 4.2 V charge
        EXPECT_LE(v, 4200.0);
        EXPECT_GT(i, 0.0);
        EXPECT_LE(i, 1860.0);
    }
}

TEST_F(PtyBench, ATimeOutOverTheTerminalFailsTheTestAndSavesItsRows) {
    // Query 1 is the identity, 2 and 3 the first sample: the second sample's current gets no reply.
    startSimulator({"--fault", "no-reply:4"});
    connectToSimulator();
    worker->startTest(0);
    PTY_EVENTUALLY(spy->hasLog("Connection failed!"));
    EXPECT_EQ(spy->samples, 1);
    PTY_EVENTUALLY(smDataFiles().size() == 1);
}

TEST_F(PtyBench, AHangUpFailsTheTestAndTheSimulatorRemovesItsLink) {
    startSimulator({"--fault", "hang-up:4"});
    connectToSimulator();
    worker->startTest(0);
    PTY_EVENTUALLY(spy->hasLog("Connection failed!"));
    PTY_EVENTUALLY(sim.state() == QProcess::NotRunning);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST_F(PtyBench, TheSimulatorRemovesItsLinkWhenTerminated) {
    startSimulator({});
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(waitMs));
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}
