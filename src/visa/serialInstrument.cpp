#include "serialInstrument.h"

#include "resourceManager.h"
#include "visaError.h"

#include <QSerialPort>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace visa {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

int remainingMs(SteadyTime deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// Waits until fd is ready for `events` or the deadline passes. False on time-out; throws when
// the far end hung up or the descriptor failed.
bool waitFor(int fd, short events, SteadyTime deadline, const std::string& device) {
    for (;;) {
        pollfd pfd{fd, events, 0};
        const int rc = ::poll(&pfd, 1, remainingMs(deadline));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            throw VisaError(device + ": " + std::strerror(errno));
        if (rc == 0)
            return false;
        if (pfd.revents & events)
            return true;
        if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))
            throw VisaError(device + ": the connection was lost");
    }
}

} // namespace

SerialInstrument::SerialInstrument(const std::string& device)
    : port_(std::make_unique<QSerialPort>()), timeout_ms_(defaultTimeout_ms), device_(device) {
    port_->setPortName(QString::fromStdString(device));
    if (!port_->open(QIODevice::ReadWrite))
        throw VisaError(device + ": " + port_->errorString().toStdString());
    const bool configured = port_->setBaudRate(defaultBaudRate) &&
                            port_->setDataBits(QSerialPort::Data8) &&
                            port_->setParity(QSerialPort::NoParity) &&
                            port_->setStopBits(QSerialPort::OneStop) &&
                            port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        const std::string why = port_->errorString().toStdString();
        port_->close();
        throw VisaError(device + ": " + why);
    }
    fd_ = int(port_->handle());
    port_->clear();
}

SerialInstrument::~SerialInstrument() {
    if (port_->isOpen())
        port_->close();
}

void SerialInstrument::setTimeout(int timeout_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    timeout_ms_ = timeout_ms;
}

void SerialInstrument::write(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeLocked(message);
}

std::string SerialInstrument::query(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A reply that came after an earlier query had timed out must not pass for this one's.
    discardInput();
    writeLocked(message);
    const SteadyTime deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
    std::string reply;
    char buffer[256];
    for (;;) {
        if (!waitFor(fd_, POLLIN, deadline, device_))
            throw VisaError(device_ + ": no reply within " + std::to_string(timeout_ms_) + " ms");
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            throw VisaError(device_ + ": the connection was lost");
        for (ssize_t k = 0; k < n; ++k) {
            reply.push_back(buffer[k]);
            // Bytes after the termination belong to no query of ours; the next query drops them.
            if (buffer[k] == terminationCharacter)
                return reply;
        }
    }
}

void SerialInstrument::writeLocked(const std::string& message) {
    const std::string data = message + terminationCharacter;
    const SteadyTime deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + sent, data.size() - sent);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd_, POLLOUT, deadline, device_))
                throw VisaError(device_ + ": the write did not finish within " +
                                std::to_string(timeout_ms_) + " ms");
            continue;
        }
        throw VisaError(device_ + ": " + (n < 0 ? std::strerror(errno) : "the connection was lost"));
    }
}

void SerialInstrument::discardInput() {
    ::tcflush(fd_, TCIFLUSH);
    // Reads only after poll() says readable: with the raw settings a read of an idle terminal
    // returns 0 at once, which would look like a hang-up.
    char buffer[256];
    const SteadyTime now = std::chrono::steady_clock::now();
    while (waitFor(fd_, POLLIN, now, device_)) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            throw VisaError(device_ + ": the connection was lost");
    }
}

} // namespace visa
