#include "clock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace common;

using namespace std::chrono_literals;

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
