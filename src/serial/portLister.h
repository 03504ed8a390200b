#pragma once
// Where port listings come from. The program lists the machine's serial ports and the virtual
// ports (pseudo-terminals) that the simulators publish; tests inject listings of their own.
#include "portRecord.h"

#include <string>

class PortLister {
public:
    virtual ~PortLister() = default;
    // Called in the worker thread that owns the lister's user.
    virtual PortListing listPorts() = 0;
};

// The folder in which a simulator publishes its pseudo-terminal: a symbolic link named after
// the simulated device, pointing at the terminal's /dev/pts/N. Fixed per user, not a setting:
// /tmp/varnholt-ports-<uid>.
std::string virtualPortDirectory();

// The list text of a port: "<description> - <device> (COMn)". A "COM<digit>" inside the
// description is broken up ("COM 5"), so that the port name rule finds this port's own name.
std::string portDescription(const std::string& description, const std::string& systemLocation,
                            int comNumber);

// The machine's serial ports (QSerialPortInfo) followed by the live virtual ports of
// `virtualDir`, sorted by name; links whose terminal is gone are left out.
//
// A full listing costs about 20 ms (udev), too much for a worker that looks four times a
// second. So each call first takes a cheap fingerprint of the terminal devices in `devDir`
// and of the virtual ports, and lists afresh only when the fingerprint changed.
class SystemPortLister : public PortLister {
public:
    explicit SystemPortLister(std::string virtualDir = virtualPortDirectory(),
                              std::string devDir = "/dev");
    PortListing listPorts() override;

private:
    std::string virtualDir_;
    std::string devDir_;
    std::string fingerprint_;
    bool listed_ = false;
    PortListing listing_;
};
