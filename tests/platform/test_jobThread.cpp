// The job thread with real threads (run under ThreadSanitizer too): order, the failure report,
// idleness, and the end that runs what is still queued.
#include "jobThread.h"

#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using platform::JobThread;

TEST(JobThread, RunsJobsInPostedOrderOnOneThreadOfItsOwn) {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    JobThread jobs([](const std::string&) {});
    for (int i = 0; i < 200; ++i)
        jobs.post([&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    jobs.waitIdle();
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[std::size_t(i)], i);
    for (const std::thread::id id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(JobThread, AFailedJobIsReportedWithItsCauseAndTheNextStillRuns) {
    std::vector<std::string> reports; // written in the job thread, read after waitIdle
    bool nextRan = false;
    JobThread jobs([&](const std::string& why) { reports.push_back(why); });
    jobs.post([] { throw std::runtime_error("disk full"); });
    jobs.post([&] { nextRan = true; });
    jobs.waitIdle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("disk full"), std::string::npos) << reports[0];
    EXPECT_TRUE(nextRan);
}

TEST(JobThread, IsBusyUntilTheRunningJobEndsAndItsEndRunsWhatIsQueued) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::vector<int> ran;
    {
        JobThread jobs([](const std::string&) {});
        jobs.post([&, released] {
            released.wait();
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(1);
        });
        for (int i = 2; i <= 4; ++i)
            jobs.post([&, i] {
                std::lock_guard<std::mutex> lock(mutex);
                ran.push_back(i);
            });
        EXPECT_FALSE(jobs.waitIdle(std::chrono::steady_clock::now()));
        release.set_value();
        // The destructor waits for the running job and runs the three still queued.
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}
