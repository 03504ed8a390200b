#pragma once
// Wakes a port lister when serial ports may have come or gone, instead of looking on a timer:
// inotify on the device folder (adapters plugged in or out), on /dev/pts (a terminal closes)
// and on the virtual port folder (links made or removed, a publisher's lock file closed when
// it ends, even when it was killed). The events are only a hint to list again; what is
// listed is always read afresh.
//
// Owned by one thread (the worker whose waits include fd()).
#include <string>
#include <vector>

namespace platform {

class DeviceWatch {
public:
    enum class Kind {
        Devices,   // entries made, removed or renamed
        Terminals, // entries removed
        Links,     // entries made, removed, renamed, or closed after writing
    };
    struct Folder {
        std::string path;
        Kind kind;
    };

    // A folder that is removed or renamed while watched is watched anew at the next
    // takeEvents(). A Links folder is made (mode 0700) when missing; a missing Devices or
    // Terminals folder stays unwatched until a later takeEvents() finds it.
    explicit DeviceWatch(std::vector<Folder> folders);
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // False when inotify is not available; fd() is then -1.
    bool working() const { return fd_ >= 0; }
    // Readable when events wait.
    int fd() const { return fd_; }
    // Watches folder `index` (in the order given) or stops watching it; all are watched at
    // first.
    void setWatching(std::size_t index, bool watching);
    // Reads every waiting event without blocking. True when any came in a Devices or Links
    // folder (or the queue overflowed, or a folder's watch was made again): the caller lists
    // again. The names of entries removed from a Terminals folder go to `terminalsGone` (if
    // given) instead: most terminals that close are no port of ours, and the caller knows
    // which are.
    bool takeEvents(std::vector<std::string>* terminalsGone = nullptr);

private:
    bool addMissingWatches();

    int fd_ = -1;
    std::vector<Folder> folders_;
    std::vector<int> watches_; // per folder, -1 while not watched
    std::vector<bool> wanted_; // per folder
};

// The names in `folder` of the device nodes a serial port can have (tty*, rfcomm*), sorted:
// a port that comes or goes adds or removes one.
std::vector<std::string> serialDeviceNames(const std::string& folder);

} // namespace platform
