#include "portDiscovery.h"

#include "portLister.h"

bool PortDiscovery::pass(const std::function<void(const std::string&)>& emitText) {
    PortListing listing = lister_.listPorts();
    if (listing == lastListPort)
        return false;
    emitText("None");
    for (const PortRecord& record : listing)
        emitText(record.description);
    lastListPort = std::move(listing);
    return true;
}
