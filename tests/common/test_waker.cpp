#include "clock.h"
#include "waker.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

TEST(Waker, WakeEndsAnUnboundedWait) {
    Waker waker;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        bool woken = false;
        waker.wait(-1, -1ms, &woken);
        EXPECT_TRUE(woken);
        done = true;
    });
    waker.wake();
    worker.join();
    EXPECT_TRUE(done);
}

TEST(Waker, DrainClearsAndTimeoutReportsNotWoken) {
    Waker waker;
    waker.wake();
    waker.wake();
    bool woken = false;
    waker.wait(-1, 0ms, &woken);
    EXPECT_TRUE(woken);
    waker.drain();
    waker.wait(-1, 10ms, &woken);
    EXPECT_FALSE(woken);
}

TEST(SteadyClock, InterruptEndsSleep) {
    SteadyClock clock;
    std::atomic<bool> result{true};
    std::thread sleeper([&] { result = clock.sleepUntil(clock.now() + 3600.0); });
    clock.interrupt();
    sleeper.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(clock.sleepUntil(clock.now() + 3600.0)); // stays interrupted
}

TEST(SteadyClock, SleepsToTheDeadline) {
    SteadyClock clock;
    const double start = clock.now();
    EXPECT_TRUE(clock.sleepUntil(start + 0.02));
    EXPECT_GE(clock.now(), start + 0.02);
}
