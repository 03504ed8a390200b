// The MCU link worker logs the cause of each failure it turns into a status text, under
// varnholt.mcu and naming the port, while the status line keeps its fixed text.
#include "linkRig.h"
#include "logCapture.h"
#include "mcuSimulator.h"

#include <QSerialPort>
#include <functional>
#include <gtest/gtest.h>

using mcutest::LinkRig;

TEST(McuCauses, EachFailureOfTheLinkLogsItsCauseWithThePort) {
    struct Case {
        const char* name;
        std::function<void(LinkRig&, std::unique_ptr<QSerialPort>&)> breakIt;
        QString status;      // the fixed text the status line shows
        QStringList logged;  // fragments of the logged cause, beside the port's COM name
    };
    const std::vector<Case> cases = {
        {"a port held by another program",
         [](LinkRig& rig, std::unique_ptr<QSerialPort>& holder) {
             holder = std::make_unique<QSerialPort>(QString::fromStdString(rig.pty.slavePath()));
             ASSERT_TRUE(holder->open(QIODevice::ReadWrite));
             ASSERT_TRUE(rig.connectLink());
         },
         "Port is occuped!",
         {"opening", "failed:"}},
        {"a hang-up while frames come",
         [](LinkRig& rig, std::unique_ptr<QSerialPort>&) {
             ASSERT_TRUE(rig.connectLink());
             mcusim::McuSimulator sim({});
             sim.beginSession();
             rig.send(sim.nextFrame());
             rig.send(sim.nextFrame());
             ASSERT_TRUE(LinkRig::waitFor([&] { return rig.frameLists() == 1; }));
             rig.pty.hangUp();
         },
         "Port may be removed or occupied",
         {"receiving on", "hung up"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture capture;
        LinkRig rig;
        std::unique_ptr<QSerialPort> holder;
        c.breakIt(rig, holder);
        ASSERT_TRUE(LinkRig::waitFor([&] { return rig.count(c.status) == 1; }));
        QStringList fragments = c.logged;
        fragments << rig.comName;
        ASSERT_TRUE(LinkRig::waitFor(
            [&] { return capture.matching("varnholt.mcu", fragments).size() == 1; }, 10000))
            << "logged: " << capture.messages().size() << " messages";
        EXPECT_EQ(capture.matching("varnholt.mcu", fragments)[0].type, QtWarningMsg);
        // The cause is logged, not shown: the status line has only its fixed text.
        for (const QString& text : rig.logs)
            EXPECT_FALSE(text.contains("failed:")) << text.toStdString();
        rig.worker->closeComPort();
    }
}
