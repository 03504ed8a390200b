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
