#include "simRunner.h"

#include "descriptorIo.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace mcusim {

using Clock = std::chrono::steady_clock;

namespace {
// How often a line without a peer is looked at again: the master gives no event when a peer
// opens the terminal, only the end of its POLLHUP.
constexpr std::chrono::milliseconds peerCheck(10);
// A sender this far behind its deadlines starts a new schedule instead of bursting.
constexpr std::chrono::seconds maxLag(1);
} // namespace

SimRunner::SimRunner(McuSimulator& simulator, int masterFd, bool detectPeer)
    : sim_(simulator), fd_(masterFd), detectPeer_(detectPeer) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

void SimRunner::stop() {
    stop_ = true;
    waker_.wake();
}

void SimRunner::startSession() {
    sessionRequested_ = true;
    waker_.wake();
}

bool SimRunner::readInput() {
    std::uint8_t buf[512];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            for (const ReceivedRecord& r : sim_.receive(buf, std::size_t(n))) {
                ++recordsReceived_;
                if (onRecord_)
                    onRecord_(r);
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool SimRunner::sendFrame() {
    const std::vector<std::uint8_t> bytes = sim_.nextFrame();
    // The peer reads slower than we send: wait for room, as a UART would stall. A session
    // request while the line is full is taken later from its flag; drained here, so the
    // wake-up does not end every wait at once.
    const platform::IoOutcome put =
        platform::writeAll(fd_, bytes.data(), bytes.size(), waker_.fd(), [this] {
            waker_.drain();
            return !stop_;
        });
    if (put.end != platform::IoEnd::Done)
        return false;
    ++framesSent_;
    return true;
}

SimRunner::End SimRunner::run() {
    bool inSession = false;
    Clock::time_point start;
    long sentInSession = 0;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / std::max(sim_.options().rate_Hz, 1e-3)));

    while (!stop_) {
        if (!inSession) {
            bool begin = false;
            if (detectPeer_) {
                pollfd p{fd_, POLLIN, 0};
                ::poll(&p, 1, 0);
                if (p.revents & POLLHUP) {
                    bool woken = false;
                    waker_.wait(-1, peerCheck, &woken);
                    if (woken)
                        waker_.drain();
                    continue;
                }
                begin = true;
            } else {
                begin = sessionRequested_.exchange(false);
                if (!begin) {
                    bool woken = false;
                    waker_.wait(-1, std::chrono::milliseconds(-1), &woken);
                    waker_.drain();
                    continue;
                }
            }
            if (begin) {
                // Frames that waited in the terminal were meant for the last peer. What the
                // new peer sends is kept: a replay record can come right after its open.
                ::tcflush(fd_, TCOFLUSH);
                sim_.beginSession();
                inSession = true;
                start = Clock::now();
                sentInSession = 0;
            }
        }

        const Clock::time_point due = start + sentInSession * period;
        Clock::time_point now = Clock::now();
        if (!sim_.finished() && now >= due) {
            // The hang-up comes when the next frame would: the frames before it have had a
            // frame time to be read (a hang-up flushes what the peer has not read).
            if (sim_.hangUpDue())
                return End::HungUp;
            if (!sendFrame() && stop_)
                break;
            ++sentInSession;
            if (now - due > maxLag) {
                start = now;
                sentInSession = 1;
            }
            continue;
        }
        // Until the next frame is due, or for records only once every frame has been sent.
        std::chrono::milliseconds wait(-1);
        if (!sim_.finished())
            wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
        bool woken = false;
        const short revents = waker_.wait(fd_, wait, &woken);
        if (woken)
            waker_.drain();
        if (revents & POLLIN)
            readInput();
        else if (detectPeer_ && (revents & POLLHUP))
            inSession = false; // the peer closed the line
    }
    return End::Stopped;
}

} // namespace mcusim
