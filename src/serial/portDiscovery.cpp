#include "portDiscovery.h"

#include "portLister.h"
#include "wakeup.h"

namespace serial {

bool PortDiscovery::pass(const std::function<void(const std::string&)>& emitText) {
    if (!lister_.mayHaveChanged())
        return false;
    PortListing listing = lister_.listPorts();
    if (listing == lastListPort)
        return false;
    emitText(noPortText);
    for (const PortRecord& record : listing)
        emitText(record.description);
    lastListPort = std::move(listing);
    return true;
}

PortDiscovery::WaitResult PortDiscovery::waitForWork(platform::Wakeup& wakeup, int portFd,
                                                     std::chrono::milliseconds listingInterval) {
    const std::optional<PortLister::ChangeWait> change = lister_.changeWait();
    platform::Watched watched[3] = {
        {wakeup.fd(), POLLIN, 0}, {portFd, POLLIN, 0}, {change ? change->fd : -1, POLLIN, 0}};
    const int ready = platform::waitForAny(watched, 3, change ? change->timeout : listingInterval);
    WaitResult result;
    result.woken = watched[0].revents & POLLIN;
    result.portEvents = watched[1].revents;
    if (change && (watched[2].revents || ready == 0))
        lister_.takeChanges();
    return result;
}

} // namespace serial
