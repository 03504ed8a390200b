#pragma once
// Waiting without spinning. A Wakeup is an eventfd that any thread can raise; a worker waits
// on it beside its port (and its device watch) in one poll, so a request from another thread
// ends the wait at once. Every wait here blocks in poll() with an optional time-out.
#include <chrono>
#include <cstddef>
#include <poll.h>

namespace platform {

class Wakeup {
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    // Any thread: makes fd() readable until the next drain().
    void wake();
    // The waiting thread: clears the wake-up.
    void drain();
    int fd() const { return fd_; }

    // The waiting thread: waits until woken, `otherFd` (if >= 0) has one of `events` (readable
    // by default) or has hung up, or the timeout passes (negative: no timeout). Returns the
    // poll revents of otherFd (0 if none); *woken tells whether wake() was called. Does not
    // drain.
    short wait(int otherFd, std::chrono::milliseconds timeout, bool* woken, short events = POLLIN);

private:
    int fd_ = -1;
};

// One descriptor of a wait; fd < 0 is left out.
struct Watched {
    int fd = -1;
    short events = POLLIN;
    short revents = 0;
};

// Waits until one of `watched` has one of its events, an error or a hang-up, or the timeout
// passes (negative: none). Fills each revents; returns the number ready, 0 on time-out. A
// signal that interrupts the poll restarts it with the time left.
int waitForAny(Watched* watched, std::size_t count, std::chrono::milliseconds timeout);

} // namespace platform
