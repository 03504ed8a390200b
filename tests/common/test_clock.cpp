#include "clock.h"
#include "scaledClock.h"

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

TEST(ScaledClock, RunsFasterByItsFactor) {
    // Five scaled seconds at 100 are 50 real milliseconds; without the scale they would be 5 s.
    ScaledClock clock(100.0);
    SteadyClock real;
    const double start = clock.now(), realStart = real.now();
    EXPECT_TRUE(clock.sleepUntil(start + 5.0));
    const double scaled = clock.now() - start, elapsed = real.now() - realStart;
    EXPECT_GE(scaled, 5.0);
    EXPECT_GE(elapsed, 0.05);
    EXPECT_LT(elapsed, 2.5);
    EXPECT_NEAR(scaled, elapsed * 100.0, 1e-6 + elapsed * 1.0);
}

TEST(ScaledClock, InterruptEndsSleepAndRefusesNoFactor) {
    ScaledClock clock(10.0);
    std::atomic<bool> result{true};
    std::thread sleeper([&] { result = clock.sleepUntil(clock.now() + 36000.0); });
    clock.interrupt();
    sleeper.join();
    EXPECT_FALSE(result);
    for (const double bad : {0.0, -1.0})
        EXPECT_THROW(ScaledClock{bad}, std::invalid_argument);
}
