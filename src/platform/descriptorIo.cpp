#include "descriptorIo.h"

#include "wakeup.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

std::chrono::milliseconds timeLeft(const Deadline& deadline) {
    if (!deadline)
        return std::chrono::milliseconds(-1);
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

bool passed(const Deadline& deadline) {
    return deadline && std::chrono::steady_clock::now() >= *deadline;
}

} // namespace

std::string IoOutcome::cause() const {
    switch (end) {
    case IoEnd::Done:
        return "done";
    case IoEnd::Interrupted:
        return "interrupted";
    case IoEnd::TimedOut:
        return "timed out";
    case IoEnd::HungUp:
        return "the line was hung up";
    case IoEnd::Failed:
        return std::strerror(error);
    }
    return "unknown";
}

IoOutcome readSome(int fd, void* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n > 0)
            return {IoEnd::Done, 0, std::size_t(n)};
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return {IoEnd::Done, 0, 0};
        // 0 bytes from a readable terminal, or EIO: the far end hung up or the device is gone.
        if (n == 0 || errno == EIO)
            return {IoEnd::HungUp, n == 0 ? 0 : errno, 0};
        return {IoEnd::Failed, errno, 0};
    }
}

IoOutcome writeAll(int fd, const void* data, std::size_t size, int interruptFd,
                   const std::function<bool()>& carryOn, Deadline deadline) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::write(fd, bytes + sent, size - sent);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EIO)
            return {IoEnd::HungUp, errno, sent};
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return {IoEnd::Failed, errno, sent};
        // The line is full: wait for room, the deadline or an interruption.
        if (passed(deadline))
            return {IoEnd::TimedOut, 0, sent};
        Watched watched[2] = {{fd, POLLOUT, 0}, {interruptFd, POLLIN, 0}};
        waitForAny(watched, 2, timeLeft(deadline));
        if (watched[1].revents & POLLIN) {
            if (!carryOn || !carryOn())
                return {IoEnd::Interrupted, 0, sent};
        }
        if (watched[0].revents & POLLOUT)
            continue;
        if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return {IoEnd::HungUp, 0, sent};
    }
    return {IoEnd::Done, 0, sent};
}

IoOutcome waitReadable(int fd, Deadline deadline, int interruptFd) {
    for (;;) {
        Watched watched[2] = {{fd, POLLIN, 0}, {interruptFd, POLLIN, 0}};
        waitForAny(watched, 2, timeLeft(deadline));
        if (watched[0].revents & POLLIN)
            return {IoEnd::Done, 0, 0};
        if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return {IoEnd::HungUp, 0, 0};
        if (watched[1].revents & POLLIN)
            return {IoEnd::Interrupted, 0, 0};
        if (passed(deadline))
            return {IoEnd::TimedOut, 0, 0};
    }
}

} // namespace platform
