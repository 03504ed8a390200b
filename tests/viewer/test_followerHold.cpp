// The hold that keeps the journal follower still while the report thread copies its
// contents: held from the lend until the lease ends, in whichever thread it ends, and ended
// also by the last copy of a lease that was never ended (a job that failed or never ran).
#include "followerHold.h"

#include <gtest/gtest.h>
#include <thread>

using viewer::FollowerHold;

TEST(FollowerHold, HeldUntilTheLeaseEndsInAnyThreadOrGoes) {
    FollowerHold hold;
    EXPECT_FALSE(hold.held());
    std::shared_ptr<FollowerHold::Lease> lease = hold.lend();
    EXPECT_TRUE(hold.held());
    std::thread reader([lease] { lease->end(); });
    hold.awaitRelease();
    EXPECT_FALSE(hold.held());
    reader.join();
    // A second end, and the lease's end of life after it, change nothing.
    hold.lend().swap(lease);
    EXPECT_TRUE(hold.held());
    std::shared_ptr<FollowerHold::Lease> copy = lease;
    lease.reset();
    EXPECT_TRUE(hold.held());
    std::thread dropper([last = std::move(copy)]() mutable { last.reset(); });
    hold.awaitRelease();
    dropper.join();
    EXPECT_FALSE(hold.held());
}
