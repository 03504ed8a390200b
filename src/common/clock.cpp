#include "clock.h"

#include <chrono>

namespace common {

double SteadyClock::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool SteadyClock::sleepUntil(double deadline) {
    using namespace std::chrono;
    const auto until = steady_clock::time_point(
        duration_cast<steady_clock::duration>(duration<double>(deadline)));
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_until(lock, until, [this] { return interrupted_; });
    return !interrupted_;
}

void SteadyClock::interrupt() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = true;
    }
    cv_.notify_all();
}

} // namespace common
