#include "comNames.h"
#include "comPort.h"
#include "portLister.h"
#include "portName.h"
#include "ptyPair.h"
#include "publishedTerminal.h"

#include <QSerialPort>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace serial;

TEST(SystemPortLister, ShowsLiveVirtualPortsWithComNames) {
    QTemporaryDir dir;
    testsupport::PtyPair pty;
    const std::string linkDir = dir.path().toStdString();
    ASSERT_EQ(::symlink(pty.slavePath().c_str(), (linkDir + "/Varnholt MCU simulator").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/pts/does-not-exist", (linkDir + "/stale").c_str()), 0);

    SystemPortLister lister(linkDir);
    const PortListing listing = lister.listPorts();
    const PortRecord* found = nullptr;
    for (const PortRecord& r : listing) {
        EXPECT_NE(r.description.find("(COM"), std::string::npos) << r.description;
        EXPECT_EQ(r.description.find("stale"), std::string::npos);
        if (r.systemLocation == pty.slavePath())
            found = &r;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->description.rfind("Varnholt MCU simulator - " + pty.slavePath() + " (COM", 0),
              0u);

    // The name in the text leads back to the device.
    const QString com = portNameFromText(QString::fromStdString(found->description));
    EXPECT_EQ(COM::deviceOf(com), pty.slavePath());
}

TEST(COM, OpensByComNameAndRefusesAHeldPort) {
    testsupport::PtyPair pty;
    const QString com =
        QStringLiteral("COM%1").arg(ComNames::instance().numberFor(pty.slavePath()));
    COM first;
    first.open_port(com, 115200);
    ASSERT_TRUE(first.isOpen());
    EXPECT_EQ(first.ser->port().baudRate(), 115200);
    EXPECT_EQ(first.ser->port().dataBits(), QSerialPort::Data8);
    EXPECT_EQ(first.ser->port().parity(), QSerialPort::NoParity);
    EXPECT_EQ(first.ser->port().stopBits(), QSerialPort::OneStop);
    EXPECT_EQ(first.ser->port().flowControl(), QSerialPort::NoFlowControl);

    // Another holder of the same device is refused (the port's lock).
    COM second;
    EXPECT_THROW(second.open_port(com, 115200), PortError);
    EXPECT_FALSE(second.ser);

    // Bytes from the far end arrive through the descriptor.
    ASSERT_TRUE(pty.send("ZZ", 2));
    char buf[8];
    std::size_t got = 0;
    for (int i = 0; i < 200 && got == 0; ++i) {
        got = first.readSome(buf, sizeof buf);
        if (!got)
            usleep(5000);
    }
    EXPECT_EQ(std::string(buf, got), "ZZ");

    first.close_port();
    EXPECT_FALSE(first.isOpen());
    first.close_port(); // closing twice does nothing
    EXPECT_THROW(first.readSome(buf, 1), PortError);
}

TEST(COM, UnknownNamesAndVanishedDevicesFail) {
    COM com;
    EXPECT_THROW(com.open_port("COM997", 115200), PortError);
    EXPECT_THROW(com.open_port("None", 115200), PortError);
    std::string vanished;
    int number = 0;
    {
        testsupport::PtyPair pty;
        vanished = pty.slavePath() + "-gone";
        number = ComNames::instance().numberFor(vanished);
    }
    EXPECT_THROW(com.open_port(QStringLiteral("COM%1").arg(number), 115200), PortError);
}

TEST(COM, HangUpIsAnError) {
    testsupport::PtyPair pty;
    COM com;
    com.open_port(QStringLiteral("COM%1").arg(ComNames::instance().numberFor(pty.slavePath())),
                  115200);
    pty.hangUp();
    char buf[4];
    bool failed = false;
    for (int i = 0; i < 200 && !failed; ++i) {
        try {
            com.readSome(buf, sizeof buf);
            usleep(5000);
        } catch (const PortError&) {
            failed = true;
        }
    }
    EXPECT_TRUE(failed);
}

TEST(SystemPortLister, ListsAfreshOnlyWhenDevicesChange) {
    QTemporaryDir links, dev;
    SystemPortLister lister(links.path().toStdString(), dev.path().toStdString());
    const PortListing first = lister.listPorts();

    // A virtual port that appears, and one that goes, show at the next call.
    testsupport::PtyPair pty;
    const std::string link = links.path().toStdString() + "/sim";
    ASSERT_EQ(::symlink(pty.slavePath().c_str(), link.c_str()), 0);
    PortListing second = lister.listPorts();
    ASSERT_EQ(second.size(), first.size() + 1);
    EXPECT_EQ(second.back().systemLocation, pty.slavePath());
    ::unlink(link.c_str());
    EXPECT_EQ(lister.listPorts().size(), first.size());
}

// The lists as the issue saw them go wrong: a link to /dev/null, and a link left by a killed
// publisher whose terminal number a live publisher now has, sorted before the live one.
TEST(SystemPortLister, ListsTheLivePublisherUnderItsOwnNameOnly) {
    QTemporaryDir links, dev;
    const std::string dir = links.path().toStdString();
    platform::PublishedTerminal live(dir, "B live", false);
    ASSERT_EQ(::symlink(live.terminal().c_str(), (dir + "/A dead").c_str()), 0);
    const int lock = ::open(platform::lockFileOf(dir, "A dead").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    ::close(lock);
    ASSERT_EQ(::symlink("/dev/null", (dir + "/Null").c_str()), 0);

    SystemPortLister lister(dir, dev.path().toStdString());
    std::vector<std::string> virtuals;
    for (const PortRecord& r : lister.listPorts())
        if (r.systemLocation.rfind("/dev/pts/", 0) == 0 || r.systemLocation == "/dev/null")
            virtuals.push_back(r.description);
    ASSERT_EQ(virtuals.size(), 1u);
    EXPECT_EQ(virtuals[0].rfind("B live - " + live.terminal() + " (COM", 0), 0u) << virtuals[0];
}
