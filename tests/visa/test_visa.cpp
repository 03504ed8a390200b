// Our VISA layer over a real pseudo-terminal: resource strings, the serial defaults, the
// termination of writes and replies, time-outs and hang-ups as errors, stale replies dropped,
// and one connection shared by two threads.
#include "comNames.h"
#include "ptyPair.h"
#include "resourceManager.h"
#include "serialInstrument.h"
#include "visaError.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace serial;

using testsupport::PtyPair;

namespace {

std::string resourceFor(const std::string& device) {
    return "ASRL" + std::to_string(ComNames::instance().numberFor(device)) + "::INSTR";
}

// Reads from the master until `lines` line feeds have come or 5 s have passed.
std::string readLines(PtyPair& pty, int lines) {
    std::string got;
    while (std::count(got.begin(), got.end(), '\n') < lines) {
        char buf[256];
        const long n = pty.receive(buf, sizeof buf, 5000);
        if (n <= 0)
            break;
        got.append(buf, std::size_t(n));
    }
    return got;
}

} // namespace

TEST(ResourceString, SerialInstrumentResources) {
    const std::pair<const char*, int> cases[] = {
        {"ASRL7::INSTR", 7}, {"ASRL12::INSTR", 12}, {"asrl301::instr", 301}, {"ASRL::INSTR", 0},
        {"ASRL7", 0},        {"GPIB0::7::INSTR", 0}, {"ASRL7::INSTR ", 0},  {"ASRLx::INSTR", 0},
        {"", 0}};
    for (const auto& [text, number] : cases)
        EXPECT_EQ(visa::serialResourceNumber(text), number) << text;
}

TEST(ResourceManager, RefusesMalformedAndUnknownResources) {
    visa::ResourceManager rm;
    EXPECT_THROW(rm.openResource("TCPIP0::1.2.3.4::INSTR"), visa::VisaError);
    EXPECT_THROW(rm.openResource("ASRL::INSTR"), visa::VisaError);
    EXPECT_THROW(rm.openResource("ASRL999::INSTR"), visa::VisaError); // no device has that name
}

TEST(SerialInstrument, OpensWithTheSerialDefaults) {
    PtyPair pty;
    visa::ResourceManager rm;
    auto inst = rm.openResource(resourceFor(pty.slavePath()));
    const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & PARENB, 0u);
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
}

TEST(SerialInstrument, WritesEndInALineFeedAndAQueryReadsOneReplyLine) {
    PtyPair pty;
    visa::ResourceManager rm;
    auto inst = rm.openResource(resourceFor(pty.slavePath()));
    inst->setTimeout(2000);
    inst->write("smua.source.output = smua.OUTPUT_OFF");
    EXPECT_EQ(readLines(pty, 1), "smua.source.output = smua.OUTPUT_OFF\n");

    std::thread far([&] {
        EXPECT_EQ(readLines(pty, 1), "*IDN?\n");
        // The reply comes in two pieces; the second line is not part of it.
        pty.send("Simulated,SMU", 13);
        ::usleep(20000);
        pty.send("-1,1.0\r\nextra\n", 15);
    });
    EXPECT_EQ(inst->query("*IDN?"), "Simulated,SMU-1,1.0\r\n");
    far.join();
}

TEST(SerialInstrument, AStaleReplyIsNotTakenForTheNextOne) {
    PtyPair pty;
    visa::ResourceManager rm;
    auto inst = rm.openResource(resourceFor(pty.slavePath()));
    inst->setTimeout(300);
    // The first query times out; its reply comes late and must not answer the second.
    EXPECT_THROW(inst->query("print(smua.measure.i())"), visa::VisaError);
    EXPECT_EQ(readLines(pty, 1), "print(smua.measure.i())\n");
    pty.send("-3.10000000e-01\n", 16);
    // Wait until the late reply is in the slave's input, so it is really stale.
    for (int k = 0; k < 100; ++k) {
        pollfd p{::open(pty.slavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK), POLLIN, 0};
        const int ready = ::poll(&p, 1, 10);
        ::close(p.fd);
        if (ready > 0)
            break;
    }
    std::thread far([&] {
        EXPECT_EQ(readLines(pty, 1), "print(smua.measure.v())\n");
        pty.send("4.20000000e+00\n", 15);
    });
    inst->setTimeout(2000);
    EXPECT_EQ(inst->query("print(smua.measure.v())"), "4.20000000e+00\n");
    far.join();
}

TEST(SerialInstrument, ATimeOutIsAnError) {
    PtyPair pty;
    visa::ResourceManager rm;
    auto inst = rm.openResource(resourceFor(pty.slavePath()));
    inst->setTimeout(200);
    pty.send("no line feed", 12); // a reply that never ends is no reply
    try {
        inst->query("*IDN?");
        ADD_FAILURE() << "the query returned";
    } catch (const visa::VisaError& e) {
        EXPECT_NE(std::string(e.what()).find("no reply within 200 ms"), std::string::npos) << e.what();
    }
}

TEST(SerialInstrument, AHangUpIsAnError) {
    PtyPair pty;
    visa::ResourceManager rm;
    auto inst = rm.openResource(resourceFor(pty.slavePath()));
    inst->setTimeout(5000);
    std::thread far([&] {
        readLines(pty, 1);
        pty.hangUp();
    });
    EXPECT_THROW(inst->query("*IDN?"), visa::VisaError);
    far.join();
    EXPECT_THROW(inst->write("smua.reset()"), visa::VisaError);
    EXPECT_THROW(inst->query("*IDN?"), visa::VisaError);
}

TEST(SerialInstrument, TwoThreadsShareOneConnectionWithoutSplittingAnExchange) {
    PtyPair pty;
    visa::ResourceManager rm;
    auto inst = rm.openResource(resourceFor(pty.slavePath()));
    inst->setTimeout(5000);
    constexpr int rounds = 200;
    std::atomic<bool> done{false};
    std::atomic<std::size_t> seenCount{0};
    std::vector<std::string> seen; // the far end's until joined
    // The far end answers "q<n>" with "r<n>", after a pause, so a write could slip in if the
    // query did not hold the connection until its reply.
    std::thread far([&] {
        std::string pending;
        while (!done) {
            char buf[256];
            const long n = pty.receive(buf, sizeof buf, 50);
            if (n <= 0)
                continue;
            pending.append(buf, std::size_t(n));
            for (std::size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, lf);
                pending.erase(0, lf + 1);
                seen.push_back(line);
                ++seenCount;
                if (line[0] == 'q') {
                    ::usleep(200);
                    const std::string reply = "r" + line.substr(1) + "\n";
                    pty.send(reply.data(), reply.size());
                }
            }
        }
    });
    std::thread writer([&] {
        for (int k = 0; k < rounds; ++k)
            inst->write("w" + std::to_string(k));
    });
    for (int k = 0; k < rounds; ++k)
        ASSERT_EQ(inst->query("q" + std::to_string(k)), "r" + std::to_string(k) + "\n");
    writer.join();
    // Let the far end read the writes that are still in flight.
    for (int k = 0; k < 500 && seenCount < 2 * rounds; ++k)
        ::usleep(10000);
    done = true;
    far.join();
    ASSERT_EQ(seen.size(), std::size_t(2 * rounds));
    int writes = 0, queries = 0;
    for (const std::string& line : seen) {
        if (line[0] == 'w')
            EXPECT_EQ(line, "w" + std::to_string(writes++));
        else
            EXPECT_EQ(line, "q" + std::to_string(queries++));
    }
}

// A reply is taken up to its cap, termination included; one that grows past it without a
// line feed is an error at once, not a buffer that grows until the time-out.
TEST(SerialInstrument, AReplyLongerThanTheCapIsAnError) {
    PtyPair pty;
    visa::ResourceManager rm;
    auto inst = rm.openResource(resourceFor(pty.slavePath()));
    inst->setTimeout(60000);
    const std::string longest = std::string(visa::maxReplyBytes - 1, '7') + "\n";
    std::thread far([&] {
        readLines(pty, 1);
        pty.send(longest.data(), longest.size());
    });
    EXPECT_EQ(inst->query("print(smua.measure.v())"), longest);
    far.join();

    // Past the cap by a little more than the terminal holds unread: the send ends only once
    // the reader has taken the cap's worth.
    const std::string endless(visa::maxReplyBytes + 100, 'x');
    std::thread flood([&] {
        readLines(pty, 1);
        pty.send(endless.data(), endless.size());
    });
    try {
        inst->query("*IDN?");
        ADD_FAILURE() << "the query returned";
    } catch (const visa::VisaError& e) {
        EXPECT_NE(std::string(e.what()).find("more than 65536 bytes without a line feed"),
                  std::string::npos)
            << e.what();
    }
    flood.join();
}
