#include "wakeup.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

Wakeup::Wakeup() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ < 0)
        throw std::runtime_error("eventfd failed");
}

Wakeup::~Wakeup() {
    ::close(fd_);
}

void Wakeup::wake() {
    const std::uint64_t one = 1;
    // EAGAIN means the counter is already set, which is all a wake-up needs.
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Wakeup::drain() {
    std::uint64_t value = 0;
    while (::read(fd_, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

short Wakeup::wait(int otherFd, std::chrono::milliseconds timeout, bool* woken, short events) {
    Watched watched[2] = {{fd_, POLLIN, 0}, {otherFd, events, 0}};
    waitForAny(watched, 2, timeout);
    if (woken)
        *woken = watched[0].revents & POLLIN;
    return watched[1].revents;
}

int waitForAny(Watched* watched, std::size_t count, std::chrono::milliseconds timeout) {
    constexpr std::size_t most = 8;
    pollfd fds[most];
    std::size_t index[most];
    nfds_t used = 0;
    for (std::size_t k = 0; k < count && used < most; ++k) {
        watched[k].revents = 0;
        if (watched[k].fd < 0)
            continue;
        fds[used] = {watched[k].fd, watched[k].events, 0};
        index[used++] = k;
    }
    using Clock = std::chrono::steady_clock;
    const bool bounded = timeout.count() >= 0;
    const Clock::time_point deadline = Clock::now() + (bounded ? timeout : std::chrono::milliseconds(0));
    for (;;) {
        int ms = -1;
        if (bounded) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            ms = left.count() > 0 ? int(std::min<long long>(left.count(), 1 << 30)) : 0;
        }
        const int rc = ::poll(fds, used, ms);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return 0;
        for (nfds_t k = 0; k < used; ++k)
            watched[index[k]].revents = fds[k].revents;
        return rc;
    }
}

} // namespace platform
