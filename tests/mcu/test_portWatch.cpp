// The worker's port list follows the virtual port folder by events alone: the listing
// interval is an hour, so a port that shows or goes within the test's deadline was seen
// through the device watch. The times are printed for the record, not checked.
#include "linkRig.h"
#include "portLister.h"
#include "publishedTerminal.h"
#include "threadMcu.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <pty.h>
#include <unistd.h>

using namespace serial;

using mcutest::LinkRig;

namespace {

struct WatchedWorker {
    WatchedWorker() {
        worker = std::make_unique<Thread_McuComToolHandle>(std::make_shared<SystemPortLister>(
            ports.path().toStdString(), dev.path().toStdString()));
        worker->setListingInterval(std::chrono::hours(1));
        // As the window's list does: "None" clears, any other text is an entry.
        QObject::connect(worker.get(), &Thread_McuComToolHandle::signalComPort, [this](const QString& t) {
            if (t == "None")
                entries.clear();
            else
                entries << t;
        });
        worker->start();
    }
    ~WatchedWorker() { worker->stopAndWait(); }
    bool listed(const QString& name) const {
        for (const QString& e : entries)
            if (e.startsWith(name + " - /dev/pts/"))
                return true;
        return false;
    }
    // Waits (deadline 10 s) until the port is listed or not; prints how long it took.
    bool waitUntil(const QString& name, bool shown, const char* what) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = LinkRig::waitFor([&] { return listed(name) == shown; }, 10000);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        std::printf("port watch: %s in %lld ms\n", what, static_cast<long long>(took.count()));
        return ok;
    }

    QTemporaryDir ports, dev;
    std::unique_ptr<Thread_McuComToolHandle> worker;
    QStringList entries;
};

} // namespace

TEST(PortWatch, APublishedPortShowsAndGoesWithoutATimer) {
    WatchedWorker w;
    auto port = std::make_unique<platform::PublishedTerminal>(w.ports.path().toStdString(), "Watched MCU", false);
    ASSERT_TRUE(w.waitUntil("Watched MCU", true, "a published port shows"));
    port.reset();
    ASSERT_TRUE(w.waitUntil("Watched MCU", false, "an unpublished port goes"));
}

TEST(PortWatch, AKilledSimulatorsPortGoesThoughItsLinkStays) {
    WatchedWorker w;
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(VARNHOLT_MCU_SIM, {"--port-dir", w.ports.path(), "--link-name", "Killed MCU"});
    ASSERT_TRUE(sim.waitForStarted(10000));
    ASSERT_TRUE(w.waitUntil("Killed MCU", true, "a simulator's port shows"));
    sim.kill(); // SIGKILL: nothing of the simulator's own runs
    ASSERT_TRUE(sim.waitForFinished(10000));
    ASSERT_TRUE(QFileInfo(w.ports.filePath("Killed MCU")).isSymLink());
    ASSERT_TRUE(w.waitUntil("Killed MCU", false, "a killed simulator's port goes"));
}

// A link made by hand has no publisher's lock: it goes when its terminal closes.
TEST(PortWatch, AHandMadeLinkGoesWhenItsTerminalCloses) {
    WatchedWorker w;
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ASSERT_EQ(::symlink(name, w.ports.filePath("By hand").toLocal8Bit().constData()), 0);
    ASSERT_TRUE(w.waitUntil("By hand", true, "a hand-made link shows"));
    // Another program's terminal closes first: the watch of terminals pauses, and the close
    // of ours, inside that pause, is found when it ends.
    int otherMaster = -1, otherSlave = -1;
    ASSERT_EQ(::openpty(&otherMaster, &otherSlave, nullptr, nullptr, nullptr), 0);
    ::close(otherSlave);
    ::close(otherMaster);
    ::close(slave);
    ::close(master);
    ASSERT_TRUE(w.waitUntil("By hand", false, "a hand-made link's closed terminal goes"));
}
