#pragma once
// COM: the serial-port wrapper of both workers. It lists the ports, opens one by its COM name
// and closes it. The port (a serial::SerialLine) is used only by the thread that opened it;
// reads and writes go straight to its descriptor, so a worker can wait for bytes in poll()
// beside a wake-up descriptor.
#include "portLister.h"
#include "portRecord.h"
#include "serialLine.h"

#include <QString>
#include <functional>
#include <memory>

namespace platform {
class Wakeup;
}

// The wrapper's failures are its line's.
using PortError = serial::LineError;

class COM {
public:
    explicit COM(
        std::shared_ptr<serial::PortLister> lister = std::make_shared<serial::SystemPortLister>());
    ~COM();
    COM(const COM&) = delete;
    COM& operator=(const COM&) = delete;

    serial::PortListing list_port();
    serial::PortLister& lister() { return *lister_; }

    // Opens the port named `com` (COMn) at baudRate, 8N1, no flow control; the new port becomes
    // `ser`. Throws PortError when the name leads to no device or the open fails; `ser` is
    // then unchanged.
    void open_port(const QString& com, int baudRate);
    // Closes `ser`; nothing when it is absent or closed.
    void close_port();

    bool isOpen() const;
    // The open port's descriptor, -1 when closed.
    int handle() const;
    // Reads what is waiting, up to size bytes, without blocking; 0 when nothing is waiting.
    // Throws PortError when the port is closed, failed or the far end hung up.
    std::size_t readSome(char* data, std::size_t size);
    // Writes every byte, waiting for room on the line. A wake-up of `wakeup` while it waits
    // is drained and asks `carryOn` whether to go on; false gives the write up and returns false. Throws
    // PortError when the port is closed, failed or hung up.
    bool writeAll(const char* data, std::size_t size, platform::Wakeup& wakeup,
                  const std::function<bool()>& carryOn);

    // The device of a COM name, from the process's table; empty if the name leads nowhere.
    static std::string deviceOf(const QString& com);

    std::unique_ptr<serial::SerialLine> ser;

private:
    std::shared_ptr<serial::PortLister> lister_;
};
