// The one write loop of every serial line, on a real pseudo-terminal whose far end nobody
// reads, so the line fills up and the loop has to wait.
#include "descriptorIo.h"
#include "wakeup.h"

#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Pair {
    Pair() {
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
    }
    ~Pair() {
        ::close(master);
        ::close(slave);
    }
    int master = -1, slave = -1;
};

// More than a terminal buffers, so a write of it must wait for a reader.
const std::vector<char> big(1 << 20, 'x');

} // namespace

TEST(DescriptorIo, AWriteThatFitsIsDoneAndReadBack) {
    Pair pair;
    const platform::IoOutcome put = platform::writeAll(pair.master, "hello", 5);
    EXPECT_EQ(put.end, platform::IoEnd::Done);
    EXPECT_EQ(put.bytes, 5u);
    char buffer[16];
    ASSERT_EQ(platform::waitReadable(pair.slave, std::chrono::steady_clock::now() + 10s).end,
              platform::IoEnd::Done);
    const platform::IoOutcome got = platform::readSome(pair.slave, buffer, sizeof buffer);
    EXPECT_EQ(got.end, platform::IoEnd::Done);
    EXPECT_EQ(std::string(buffer, got.bytes), "hello");
    // Nothing more waits: Done with no bytes, not a hang-up.
    EXPECT_EQ(platform::readSome(pair.slave, buffer, sizeof buffer).bytes, 0u);
}

TEST(DescriptorIo, AFullLineEndsTheWriteAtTheDeadline) {
    Pair pair;
    const auto start = std::chrono::steady_clock::now();
    const platform::IoOutcome put =
        platform::writeAll(pair.master, big.data(), big.size(), -1, {}, start + 50ms);
    EXPECT_EQ(put.end, platform::IoEnd::TimedOut);
    EXPECT_GT(put.bytes, 0u);
    EXPECT_LT(put.bytes, big.size());
    EXPECT_GE(std::chrono::steady_clock::now(), start + 50ms);
}

TEST(DescriptorIo, AWakeupWhileTheLineIsFullAsksWhetherToGoOn) {
    Pair pair;
    platform::Wakeup wakeup;
    std::atomic<int> asked{0};
    std::thread other([&] {
        wakeup.wake(); // the first wake-up: go on
        while (asked.load() == 0)
            std::this_thread::yield();
        wakeup.wake(); // the second: stop
    });
    const platform::IoOutcome put =
        platform::writeAll(pair.master, big.data(), big.size(), wakeup.fd(), [&] {
            wakeup.drain();
            return ++asked == 1;
        });
    other.join();
    EXPECT_EQ(put.end, platform::IoEnd::Interrupted);
    EXPECT_EQ(asked.load(), 2);
}

TEST(DescriptorIo, AReaderMakesRoomAndTheWholeWriteGoesThrough) {
    Pair pair;
    std::atomic<std::size_t> read{0};
    std::thread reader([&] {
        char buffer[4096];
        while (read < big.size()) {
            platform::waitReadable(pair.slave, std::chrono::steady_clock::now() + 10s);
            read += platform::readSome(pair.slave, buffer, sizeof buffer).bytes;
        }
    });
    const platform::IoOutcome put = platform::writeAll(pair.master, big.data(), big.size(), -1,
                                                       {}, std::chrono::steady_clock::now() + 60s);
    reader.join();
    EXPECT_EQ(put.end, platform::IoEnd::Done);
    EXPECT_EQ(read.load(), big.size());
}

TEST(DescriptorIo, AClosedFarEndIsAHangUp) {
    Pair pair;
    ::close(pair.master);
    char buffer[8];
    // The wait ends at once (readable or hung up: the read then tells).
    EXPECT_NE(platform::waitReadable(pair.slave, std::nullopt).end, platform::IoEnd::TimedOut);
    EXPECT_EQ(platform::readSome(pair.slave, buffer, sizeof buffer).end, platform::IoEnd::HungUp);
    EXPECT_EQ(platform::writeAll(pair.slave, "x", 1).end, platform::IoEnd::HungUp);
    pair.master = ::open("/dev/null", O_RDONLY); // for the destructor
}
