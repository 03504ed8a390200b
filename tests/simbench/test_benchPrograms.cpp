// The two simulator programs as one bench over real pseudo-terminals: the MCU simulator
// reports the current the SMU simulator drives into its cell, with the SMU's sign, and the
// cell's SOC with the set error; when the SMU simulator ends, the MCU falls back to its own
// cell.
#include "frameDecoder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int waitMs = 30000;

// One end of a simulator's published terminal, raw, read with deadlines.
class Terminal {
public:
    explicit Terminal(const QString& link) {
        fd_ = ::open(QFileInfo(link).symLinkTarget().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ >= 0) {
            termios t{};
            ::tcgetattr(fd_, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~Terminal() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    void send(const std::string& text) { ASSERT_EQ(::write(fd_, text.data(), text.size()), ssize_t(text.size())); }
    // Bytes that arrive within timeout_ms (at least one, unless the time runs out).
    std::string receive(int timeout_ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN))
            return {};
        char buf[4096];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
    }

private:
    int fd_ = -1;
};

struct BenchPrograms : ::testing::Test {
    QTemporaryDir ports;
    QProcess smu, mcu;

    void TearDown() override {
        for (QProcess* p : {&mcu, &smu})
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(waitMs))
                    p->kill();
                p->waitForFinished(waitMs);
            }
    }

    static bool startAndWaitForLine(QProcess& p, const QString& program, const QStringList& args) {
        p.start(program, args);
        return p.waitForStarted(waitMs) && QTest::qWaitFor([&] { return p.canReadLine(); }, waitMs);
    }

    // The newest whole frame the MCU simulator sends within the time given.
    static bool newestFrame(Terminal& t, mcu::FrameWords* frame, int frames = 3) {
        mcu::FrameDecoder decoder;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        int seen = 0;
        while (seen < frames && std::chrono::steady_clock::now() < deadline) {
            const std::string bytes = t.receive(1000);
            decoder.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            while (decoder.hasFrame()) {
                *frame = decoder.takeFrame();
                ++seen;
            }
        }
        return seen >= frames;
    }
};

} // namespace

TEST_F(BenchPrograms, TheMcuGaugesTheSmuCell) {
    const QString dir = ports.path();
    ASSERT_TRUE(startAndWaitForLine(smu, VARNHOLT_SMU_SIM, {"--port-dir", dir, "--bench", "--soc", "50"}));
    ASSERT_TRUE(QFileInfo(dir + "/bench-cell").isFile()) << "the shared cell is published";
    ASSERT_TRUE(startAndWaitForLine(mcu, VARNHOLT_MCU_SIM,
                                    {"--port-dir", dir, "--bench", "--soc-offset", "2", "--soc-gain", "0.9", "--rate", "20"}));

    Terminal instrument(dir + "/Varnholt SMU simulator");
    ASSERT_TRUE(instrument.ok());
    instrument.send("smua.reset()\nsmua.source.func = smua.OUTPUT_DCAMPS\nsmua.source.leveli = 1.86\n"
                    "smua.source.limitv = 4.25\nsmua.source.output = smua.OUTPUT_ON\nprint(smua.measure.i())\n");
    std::string reply;
    for (int k = 0; k < 20 && reply.find('\n') == std::string::npos; ++k)
        reply += instrument.receive(waitMs / 20);
    ASSERT_EQ(reply, "1.86000000e+00\n");

    Terminal gauge(dir + "/Varnholt MCU simulator");
    ASSERT_TRUE(gauge.ok());
    mcu::FrameWords frame{};
    ASSERT_TRUE(newestFrame(gauge, &frame));
    EXPECT_EQ(frame[2], 1860) << "the SMU's current, positive while it charges";
    EXPECT_NEAR(frame[1], 3780 + 1860 * 0.06, 5) << "the cell's terminal voltage";
    EXPECT_NEAR(frame[6], 470, 1) << "NomSOC: 2 + 0.9 * 50 %, in tenths";
    EXPECT_EQ(frame[10], 3444) << "NomFuCap: 3100 mAh / 0.9";

    // The SMU simulator ends: its cell leaves the bench, and the MCU goes on with its own.
    smu.terminate();
    ASSERT_TRUE(smu.waitForFinished(waitMs));
    EXPECT_FALSE(QFileInfo(dir + "/bench-cell").exists());
    ASSERT_TRUE(newestFrame(gauge, &frame));
    EXPECT_TRUE(frame[2] == -500 || frame[2] == -1500) << frame[2];
}

// Both simulators take the port folder from XDG_RUNTIME_DIR, as the program does, and refuse,
// with the cause and status 1, a folder or a bench cell that another user could plant or change:
// nothing stays published.
TEST_F(BenchPrograms, TheRuntimeFolderIsUsedAndAnUnsafeFolderOrCellRefused) {
    const QString folder = ports.path() + "/varnholt-ports";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", ports.path());
    smu.setProcessEnvironment(env);
    ASSERT_TRUE(startAndWaitForLine(smu, VARNHOLT_SMU_SIM, {}));
    EXPECT_EQ(QString::fromLocal8Bit(smu.readLine()).section(' ', 0, 1),
              "ready " + folder + "/Varnholt");
    smu.terminate();
    ASSERT_TRUE(smu.waitForFinished(waitMs));

    struct Case {
        const char* program;
        QStringList args;
        mode_t folderMode;
        bool plantCell; // a bench cell of another user, planted beforehand
        const char* cause;
    };
    const Case cases[] = {
        {VARNHOLT_MCU_SIM, {}, 0777, false, "group or others may write to it (mode 0777)"},
        {VARNHOLT_SMU_SIM, {}, 0730, false, "group or others may write to it (mode 0730)"},
        {VARNHOLT_SMU_SIM, {"--bench"}, 0700, true, "bench-cell: refused as the bench cell: it belongs to uid 4242"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_EQ(::mkdir(folder.toLocal8Bit().constData(), 0700), 0);
        ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), c.folderMode), 0);
        const QByteArray cell = (folder + "/bench-cell").toLocal8Bit();
        if (c.plantCell) {
            const int fd = ::open(cell.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
            if (::chown(cell.constData(), 4242, 4242) != 0) {
                EXPECT_NE(::geteuid(), 0u) << "giving a file to another user needs root";
                continue;
            }
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(c.program, c.args);
        ASSERT_TRUE(p.waitForFinished(waitMs));
        EXPECT_EQ(p.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_TRUE(err.contains(c.cause)) << err.toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << "no ready line";
        const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                        QDir::NoDotAndDotDot);
        EXPECT_EQ(left, c.plantCell ? QStringList{"bench-cell"} : QStringList{}) << "nothing stays published";
    }
}
