#pragma once
// Where port listings come from. The program lists the machine's serial ports and the virtual
// ports (pseudo-terminals) that the simulators publish; tests inject listings of their own.
#include "portFolder.h"
#include "portRecord.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class DeviceWatch;
}

namespace serial {

class PortLister {
public:
    virtual ~PortLister() = default;
    // Called in the worker thread that owns the lister's user.
    virtual PortListing listPorts() = 0;

    // How a waiting worker learns that the listing may have changed. A lister that tells by
    // events gives a descriptor that becomes readable then (takeChanges() clears it) and how
    // long the wait may last at most (negative: no limit). One without events (the default)
    // is listed again after the worker's listing interval.
    struct ChangeWait {
        int fd = -1;
        std::chrono::milliseconds timeout{-1};
    };
    virtual std::optional<ChangeWait> changeWait() { return std::nullopt; }
    // After the change descriptor was readable, or the change wait's timeout passed.
    virtual void takeChanges() {}
    // False when nothing can have changed since the last listPorts(): a pass need not list.
    virtual bool mayHaveChanged() { return true; }
};

// The list text of a port: "<description> - <device> (COMn)". A "COM<digit>" inside the
// description is broken up ("COM 5"), so that the port name rule finds this port's own name.
std::string portDescription(const std::string& description, const std::string& systemLocation,
                            int comNumber);

// The machine's serial ports (QSerialPortInfo) followed by the live virtual ports of
// `virtualDir` (platform::livePublishedLinks: pseudo-terminals only, stale links left out),
// sorted by name. A folder that is not private to this user lists no virtual ports; its cause
// is logged (varnholt.serial) once each time it changes.
//
// It lists when something may have changed: a device watch (inotify on `devDir`, the
// virtual folder and, while a link made by hand is listed, /dev/pts) tells the worker, so an
// idle worker sleeps until then. After one change the watch rests for changeRest, so a burst
// costs one listing; terminals of other programs that close pause the /dev/pts watch for
// terminalsPause (then one look), so a machine that opens and closes terminals all the time
// wakes it a few times a second at most. A port still shows or goes within these times and
// one listing. Without inotify it falls back to the worker's listing interval. The
// machine's ports cost about 20 ms (udev): they are listed afresh only when the names of the
// device nodes changed; the virtual ports only when the folder's live links did.
class SystemPortLister : public PortLister {
public:
    static constexpr std::chrono::milliseconds changeRest{100};
    static constexpr std::chrono::milliseconds terminalsPause{400};

    explicit SystemPortLister(std::string virtualDir = platform::virtualPortFolder(),
                              std::string devDir = "/dev");
    ~SystemPortLister() override;
    PortListing listPorts() override;
    std::optional<ChangeWait> changeWait() override;
    void takeChanges() override;
    bool mayHaveChanged() override;

private:
    std::string virtualDir_;
    std::string devDir_;
    std::unique_ptr<platform::DeviceWatch> watch_;
    bool changed_ = true; // an event came since the last listing
    std::chrono::steady_clock::time_point restUntil_{};
    std::vector<std::string> terminalsGone_; // reused by takeChanges
    bool watchTerminals_ = true;             // a link made by hand is listed
    // The terminals of the listed links made by hand, with the change time of their node.
    std::vector<std::pair<std::string, timespec>> handMadeTerminals_;
    bool terminalsPaused_ = false;
    std::chrono::steady_clock::time_point terminalsPausedUntil_{};

    std::string refusal_; // why the virtual folder was refused at the last listing
    std::string fingerprint_;
    std::string devicesFingerprint_;
    PortListing machinePorts_;
    bool listed_ = false;
    PortListing listing_;
};

} // namespace serial
