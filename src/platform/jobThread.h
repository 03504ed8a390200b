#pragma once
// A thread of its own that runs jobs off the window's thread, one at a time in the order
// posted: the workers' file jobs (log saves, the run file load) and the
// viewer's report and compare jobs each have one. Started with the first job; its destructor
// runs every job still queued before it ends, so the program's end waits for saves under way.
// Any thread may post and wait. Qt-free: a job that throws is told to the owner's reporter,
// which logs it under the owner's category.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class JobThread {
public:
    // `reportFailure` gets the cause of a job that threw, in the job thread.
    explicit JobThread(std::function<void(const std::string&)> reportFailure);
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // Queues a job; it must catch what it throws (a job that throws is ended there).
    void post(std::function<void()> job);
    // Blocks until every job posted so far has run, or until the deadline; true when idle.
    bool waitIdle(std::chrono::steady_clock::time_point deadline);
    // Blocks until every job posted so far has run (program end, tests).
    void waitIdle();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool ending_ = false;
    const std::function<void(const std::string&)> reportFailure_;
    std::thread thread_;
};

} // namespace platform
