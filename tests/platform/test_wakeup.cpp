#include "wakeup.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

TEST(Wakeup, WakeEndsAnUnboundedWait) {
    platform::Wakeup wakeup;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        bool woken = false;
        wakeup.wait(-1, -1ms, &woken);
        EXPECT_TRUE(woken);
        done = true;
    });
    wakeup.wake();
    worker.join();
    EXPECT_TRUE(done);
}

TEST(Wakeup, DrainClearsAndTimeoutReportsNotWoken) {
    platform::Wakeup wakeup;
    wakeup.wake();
    wakeup.wake();
    bool woken = false;
    wakeup.wait(-1, 0ms, &woken);
    EXPECT_TRUE(woken);
    wakeup.drain();
    wakeup.wait(-1, 10ms, &woken);
    EXPECT_FALSE(woken);
}

TEST(Wakeup, WaitForAnyTellsWhichDescriptorIsReadyAndSkipsAbsentOnes) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    platform::Wakeup wakeup;
    platform::Watched watched[3] = {{wakeup.fd(), POLLIN, 0}, {-1, POLLIN, 0}, {fds[0], POLLIN, 0}};
    EXPECT_EQ(platform::waitForAny(watched, 3, 0ms), 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_EQ(platform::waitForAny(watched, 3, -1ms), 1);
    EXPECT_EQ(watched[0].revents, 0);
    EXPECT_EQ(watched[1].revents, 0);
    EXPECT_TRUE(watched[2].revents & POLLIN);
    ::close(fds[0]);
    ::close(fds[1]);
}
