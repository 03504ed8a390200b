#pragma once
// One serial line, opened and set up one way for every user (the MCU link's COM and the VISA
// serial instrument): QSerialPort opens the device (and holds its lock file) at a baud rate
// with 8 data bits, no parity, one stop bit and no flow control; every byte then goes through
// the descriptor (platform/descriptorIo), so a thread can wait for it in poll() beside a
// wake-up. Owned and used by one thread at a time (QSerialPort is not thread-safe).
#include "descriptorIo.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

class QSerialPort;

namespace serial {

// A line that cannot be opened, has failed or was hung up; the message says which.
class LineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SerialLine {
public:
    // Opens `device` at baudRate, 8N1, no flow control; input that waited in the driver is
    // dropped. Throws LineError.
    SerialLine(const std::string& device, int baudRate);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    const std::string& device() const { return device_; }
    bool isOpen() const;
    // The descriptor, -1 when closed.
    int fd() const;
    void close();
    // The library's port, for its settings.
    const QSerialPort& port() const { return *port_; }

    // What waits, up to size bytes, without blocking; 0 when nothing waits. Throws LineError
    // when the line is closed, failed or hung up.
    std::size_t readSome(void* data, std::size_t size);
    // Every byte, waiting for room on the line (platform::writeAll): false when `interruptFd`
    // became readable and `carryOn` said stop. Throws LineError when the line is closed,
    // failed or hung up, or the deadline passed.
    bool writeAll(const void* data, std::size_t size, int interruptFd = -1,
                  const std::function<bool()>& carryOn = {},
                  platform::Deadline deadline = std::nullopt);
    // Drops every byte that waits to be read, without waiting for more.
    void discardInput();

private:
    std::unique_ptr<QSerialPort> port_;
    std::string device_;
};

} // namespace serial
