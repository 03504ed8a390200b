#include "comPort.h"

#include "comNames.h"
#include "portName.h"
#include "wakeup.h"

using namespace serial;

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
    auto line = std::make_unique<serial::SerialLine>(device, baudRate);
    if (ser)
        ser->close();
    ser = std::move(line);
}

void COM::close_port() {
    if (ser)
        ser->close();
}

bool COM::isOpen() const {
    return ser && ser->isOpen();
}

int COM::handle() const {
    return isOpen() ? ser->fd() : -1;
}

std::size_t COM::readSome(char* data, std::size_t size) {
    if (!ser)
        throw PortError("the port is closed");
    return ser->readSome(data, size);
}

bool COM::writeAll(const char* data, std::size_t size, platform::Wakeup& wakeup,
                   const std::function<bool()>& carryOn) {
    if (!ser)
        throw PortError("the port is closed");
    return ser->writeAll(data, size, wakeup.fd(), [&] {
        wakeup.drain();
        return carryOn();
    });
}
