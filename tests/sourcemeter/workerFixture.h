#pragma once
// A source-meter worker on the simulated bench: the in-process simulated instrument with its
// cell, a simulated clock, a fixed port listing and a log folder of its own.
#include "portLister.h"
#include "smTestKit.h"
#include "threadSourceMeter.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <gtest/gtest.h>
#include <memory>

// Waits, processing events, until the condition holds; fails the test after the fixture's
// generous time-out. (QTRY_* would report to QTest, which a GoogleTest run never reads.)
#define SM_EVENTUALLY(cond)                                                                       \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, smtest::WorkerFixture::waitMs)) << #cond
#define SM_EVENTUALLY_EQ(a, b)                                                                    \
    do {                                                                                          \
        (void)QTest::qWaitFor([&] { return (a) == (b); }, smtest::WorkerFixture::waitMs);         \
        ASSERT_EQ(a, b);                                                                          \
    } while (0)

namespace smtest {

class FixedLister : public serial::PortLister {
public:
    serial::PortListing listPorts() override {
        return {{"/dev/pts/99", "Simulated SMU - /dev/pts/99 (COM12)"}};
    }
};

struct WorkerFixture : ::testing::Test {
    static constexpr int waitMs = 120000; // generous: a whole test case runs in these waits
    const QString port = "Simulated SMU - /dev/pts/99 (COM12)";

    QTemporaryDir dir;
    std::shared_ptr<SimClock> clock = std::make_shared<SimClock>();
    std::shared_ptr<SimBench> bench;
    std::shared_ptr<SimResourceManager::Record> record = std::make_shared<SimResourceManager::Record>();
    std::unique_ptr<Thread_SmComToolHandle> worker;
    std::unique_ptr<SignalLog> spy;
    std::unique_ptr<SmEventLog> smEvents;

    void startWorker(double stateOfCharge_pct = 50.0, std::string logDirectory = {}) {
        bench = std::make_shared<SimBench>(clock, stateOfCharge_pct);
        Thread_SmComToolHandle::Seams seams;
        seams.lister = std::make_shared<FixedLister>();
        seams.resourceManager = [b = bench, r = record] { return std::make_unique<SimResourceManager>(b, r); };
        seams.clock = clock;
        seams.logDirectory = logDirectory.empty() ? dir.path().toStdString() : logDirectory;
        worker = std::make_unique<Thread_SmComToolHandle>(seams);
        spy = std::make_unique<SignalLog>(worker.get());
        smEvents = std::make_unique<SmEventLog>(worker.get());
        worker->start();
    }

    void TearDown() override {
        if (worker)
            worker->stopAndWait();
    }

    static QString identity() { return QString::fromStdString(smusim::SmuSimulator::identity()) + "\n"; }

    void connectInstrument() {
        worker->openComPort(port);
        SM_EVENTUALLY(spy->hasLog(identity()));
    }

    bool waitForFinished(int count = 1) {
        return QTest::qWaitFor([&] { return spy->logs().count("Testcase is finished.") >= count; }, waitMs);
    }

    // Once the saves handed to the worker's save thread are done.
    QStringList smDataFiles() const {
        if (worker)
            worker->waitForSaves();
        return QDir(dir.path()).entryList({"*SmData*.xlsx"}, QDir::Files, QDir::Name);
    }
    QString filePath(const QString& name) const { return dir.filePath(name); }

    // Commands written to the instrument, in order.
    std::vector<std::string> written() const {
        std::vector<std::string> out;
        for (const Exchange& e : bench->exchanges())
            if (e.kind == Exchange::Kind::Write)
                out.push_back(e.text);
        return out;
    }
};

} // namespace smtest
