#pragma once
// Reading and writing a serial line's descriptor (a tty or a pseudo-terminal's master), one
// way for the program's ports, the instrument link and both simulators. The descriptor is
// non-blocking; a write waits in poll() for room, never spins, and ends on a deadline or on
// an interrupting descriptor (a Wakeup's, a signalfd).
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace platform {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

enum class IoEnd {
    Done,        // every byte written; or a read that took what was waiting (maybe nothing)
    Interrupted, // the interrupting descriptor became readable and carryOn said stop
    TimedOut,    // the deadline passed
    HungUp,      // the far end is gone (0 bytes from a readable terminal, EIO, POLLHUP)
    Failed,      // any other error; `error` holds errno
};

struct IoOutcome {
    IoEnd end = IoEnd::Done;
    int error = 0;
    std::size_t bytes = 0; // bytes read or written
    // A plain-words cause for a failed outcome, for error messages.
    std::string cause() const;
};

// Takes what waits to be read, up to size bytes, without blocking: Done with bytes == 0 when
// nothing waits.
IoOutcome readSome(int fd, void* data, std::size_t size);

// Writes every byte. While the line is full it waits for room; when `interruptFd` (>= 0)
// becomes readable it asks `carryOn` (which clears what made it readable): false ends the
// write as Interrupted. Past `deadline` the write ends as TimedOut.
IoOutcome writeAll(int fd, const void* data, std::size_t size, int interruptFd = -1,
                   const std::function<bool()>& carryOn = {}, Deadline deadline = std::nullopt);

// Waits until fd is readable, hung up or the deadline passes (none: no limit) or
// `interruptFd` becomes readable. Done when readable, TimedOut, HungUp or Interrupted.
IoOutcome waitReadable(int fd, Deadline deadline, int interruptFd = -1);

} // namespace platform
