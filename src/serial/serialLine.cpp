#include "serialLine.h"

#include <QSerialPort>
#include <termios.h>

namespace serial {

SerialLine::SerialLine(const std::string& device, int baudRate)
    : port_(std::make_unique<QSerialPort>()), device_(device) {
    port_->setPortName(QString::fromStdString(device));
    if (!port_->open(QIODevice::ReadWrite))
        throw LineError(device + ": " + port_->errorString().toStdString());
    const bool configured = port_->setBaudRate(baudRate) && port_->setDataBits(QSerialPort::Data8) &&
                            port_->setParity(QSerialPort::NoParity) &&
                            port_->setStopBits(QSerialPort::OneStop) &&
                            port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        const std::string why = port_->errorString().toStdString();
        port_->close();
        throw LineError(device + ": " + why);
    }
    // Bytes that waited in the driver before the open belong to no exchange of ours.
    port_->clear();
}

SerialLine::~SerialLine() {
    close();
}

bool SerialLine::isOpen() const {
    return port_->isOpen();
}

int SerialLine::fd() const {
    return isOpen() ? int(port_->handle()) : -1;
}

void SerialLine::close() {
    if (port_->isOpen())
        port_->close();
}

std::size_t SerialLine::readSome(void* data, std::size_t size) {
    const int handle = fd();
    if (handle < 0)
        throw LineError(device_ + ": the port is closed");
    const platform::IoOutcome got = platform::readSome(handle, data, size);
    if (got.end != platform::IoEnd::Done)
        throw LineError(device_ + ": " + got.cause());
    return got.bytes;
}

bool SerialLine::writeAll(const void* data, std::size_t size, int interruptFd,
                          const std::function<bool()>& carryOn, platform::Deadline deadline) {
    const int handle = fd();
    if (handle < 0)
        throw LineError(device_ + ": the port is closed");
    const platform::IoOutcome put =
        platform::writeAll(handle, data, size, interruptFd, carryOn, deadline);
    switch (put.end) {
    case platform::IoEnd::Done:
        return true;
    case platform::IoEnd::Interrupted:
        return false;
    case platform::IoEnd::TimedOut:
        throw LineError(device_ + ": the write did not finish in time");
    default:
        throw LineError(device_ + ": " + put.cause());
    }
}

void SerialLine::discardInput() {
    const int handle = fd();
    if (handle < 0)
        throw LineError(device_ + ": the port is closed");
    ::tcflush(handle, TCIFLUSH);
    // A pseudo-terminal may still hand over bytes that were on their way: take them too.
    // Reads only after poll() says readable: with raw settings a read of an idle terminal
    // could return 0 at once, which would look like a hang-up.
    char buffer[256];
    for (;;) {
        const platform::IoOutcome ready =
            platform::waitReadable(handle, std::chrono::steady_clock::now());
        if (ready.end == platform::IoEnd::TimedOut)
            return;
        if (ready.end != platform::IoEnd::Done)
            throw LineError(device_ + ": " + ready.cause());
        readSome(buffer, sizeof buffer);
    }
}

} // namespace serial
