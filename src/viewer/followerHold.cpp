#include "followerHold.h"

namespace viewer {

void FollowerHold::Lease::end() {
    std::call_once(ended_, [this] { hold_.release(); });
}

std::shared_ptr<FollowerHold::Lease> FollowerHold::lend() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    return std::make_shared<Lease>(*this);
}

bool FollowerHold::held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

void FollowerHold::awaitRelease() {
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, [this] { return !held_; });
}

void FollowerHold::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    released_.notify_all();
}

} // namespace viewer
