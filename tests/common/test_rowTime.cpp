// The row clock: both clocks read together, in milliseconds, and the boot id as the kernel says.
#include "rowTime.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>

namespace {

std::int64_t ms(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

TEST(RowTime, BothClocksLieBetweenReadingsTakenAroundIt) {
    for (int i = 0; i < 100; ++i) {
        const std::int64_t wall0 = ms(CLOCK_REALTIME), boot0 = ms(CLOCK_BOOTTIME);
        const common::RowTime t = common::rowTimeNow();
        const std::int64_t wall1 = ms(CLOCK_REALTIME), boot1 = ms(CLOCK_BOOTTIME);
        EXPECT_LE(wall0, t.wallClock_ms);
        EXPECT_LE(t.wallClock_ms, wall1);
        EXPECT_LE(boot0, t.boottime_ms);
        EXPECT_LE(t.boottime_ms, boot1);
    }
    // The boot clock is not the monotonic clock shifted to the epoch: it counts from the boot.
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    EXPECT_LT(common::rowTimeNow().boottime_ms, sinceEpoch / 2);
}

TEST(RowTime, BootIdIsTheKernelsReadOnce) {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string kernel;
    std::getline(in, kernel);
    EXPECT_EQ(common::bootId(), kernel);
    EXPECT_EQ(common::bootId().size(), 36u) << "a UUID";
    EXPECT_EQ(&common::bootId(), &common::bootId());
}
