#include "comPort.h"

#include "comNames.h"
#include "portName.h"
#include "waker.h"

#include <QSerialPort>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

COM::COM(std::shared_ptr<PortLister> lister) : lister_(std::move(lister)) {}

COM::~COM() = default;

PortListing COM::list_port() {
    return lister_->listPorts();
}

std::string COM::deviceOf(const QString& com) {
    const int number = comNumber(com);
    return number > 0 ? ComNames::instance().deviceFor(number) : std::string();
}

void COM::open_port(const QString& com, int baudRate) {
    const std::string device = deviceOf(com);
    if (device.empty())
        throw PortError("no serial device is known as " + com.toStdString());
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(QString::fromStdString(device));
    if (!port->open(QIODevice::ReadWrite))
        throw PortError(device + ": " + port->errorString().toStdString());
    const bool configured = port->setBaudRate(baudRate) && port->setDataBits(QSerialPort::Data8) &&
                            port->setParity(QSerialPort::NoParity) &&
                            port->setStopBits(QSerialPort::OneStop) &&
                            port->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        const std::string why = port->errorString().toStdString();
        port->close();
        throw PortError(device + ": " + why);
    }
    // Bytes that waited in the driver before the open belong to no link of ours.
    port->clear();
    if (ser)
        ser->close();
    ser = std::move(port);
}

void COM::close_port() {
    if (ser && ser->isOpen())
        ser->close();
}

bool COM::isOpen() const {
    return ser && ser->isOpen();
}

int COM::handle() const {
    return isOpen() ? int(ser->handle()) : -1;
}

std::size_t COM::readSome(char* data, std::size_t size) {
    const int fd = handle();
    if (fd < 0)
        throw PortError("the port is closed");
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n > 0)
            return std::size_t(n);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        // 0 bytes from a readable terminal, or EIO: the far end hung up or the device is gone.
        throw PortError(n == 0 ? "the port was hung up" : std::strerror(errno));
    }
}

bool COM::writeAll(const char* data, std::size_t size, Waker& waker,
                   const std::function<bool()>& carryOn) {
    const int fd = handle();
    if (fd < 0)
        throw PortError("the port is closed");
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            throw PortError(std::strerror(errno));
        // The line is full: wait for room, or for a request of another thread.
        bool woken = false;
        const short revents = waker.wait(fd, std::chrono::milliseconds(-1), &woken, POLLOUT);
        if (woken) {
            waker.drain();
            if (!carryOn())
                return false;
        }
        if (revents & (POLLERR | POLLHUP | POLLNVAL))
            throw PortError("the port was hung up");
    }
    return true;
}
