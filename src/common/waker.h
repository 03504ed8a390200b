#pragma once
// Wakes a worker thread that waits in poll(): an eventfd that any thread can signal.
// The worker polls fd() beside its port, so a request from the GUI thread ends the wait at once.
#include <chrono>
#include <poll.h>

class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    // Any thread: makes fd() readable until the next drain().
    void wake();
    // Worker thread: clears the wake-up.
    void drain();
    int fd() const { return fd_; }

    // Worker thread: waits until woken, `otherFd` (if >= 0) has one of `events` (readable by
    // default) or has hung up, or the timeout passes (negative: no timeout). Returns the poll
    // revents of otherFd (0 if none); *woken tells whether wake() was called. Does not drain.
    short wait(int otherFd, std::chrono::milliseconds timeout, bool* woken, short events = POLLIN);

private:
    int fd_ = -1;
};
