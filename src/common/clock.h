#pragma once
// The test runner's clock: steady seconds since an arbitrary origin, and an interruptible sleep.
// The program uses SteadyClock; tests inject a simulated clock that runs hours in milliseconds.
#include <condition_variable>
#include <mutex>

namespace common {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds, with fractions, on a monotonic time line.
    virtual double now() = 0;
    // Sleeps until now() >= deadline or interrupt() was called; returns false when interrupted.
    virtual bool sleepUntil(double deadline) = 0;
    // Any thread: ends every current and later sleep at once (the program is shutting down).
    virtual void interrupt() = 0;
};

class SteadyClock : public Clock {
public:
    double now() override;
    bool sleepUntil(double deadline) override;
    void interrupt() override;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool interrupted_ = false;
};

} // namespace common
