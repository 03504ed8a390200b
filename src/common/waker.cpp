#include "waker.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

Waker::Waker() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ < 0)
        throw std::runtime_error("eventfd failed");
}

Waker::~Waker() {
    ::close(fd_);
}

void Waker::wake() {
    const std::uint64_t one = 1;
    // EAGAIN means the counter is already set, which is all a wake-up needs.
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Waker::drain() {
    std::uint64_t value = 0;
    while (::read(fd_, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

short Waker::wait(int otherFd, std::chrono::milliseconds timeout, bool* woken, short events) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {otherFd, events, 0}};
    const nfds_t count = otherFd >= 0 ? 2 : 1;
    const int ms = timeout.count() < 0 ? -1 : int(timeout.count());
    int rc;
    do {
        rc = ::poll(fds, count, ms);
    } while (rc < 0 && errno == EINTR);
    if (woken)
        *woken = rc > 0 && (fds[0].revents & POLLIN);
    return count == 2 && rc > 0 ? fds[1].revents : 0;
}
