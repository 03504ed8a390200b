#pragma once
// The port discovery pass of both workers: list the ports and, when the listing differs from
// the one seen last, send the clearing text "None" and then every description in order.
#include "portRecord.h"

#include <functional>
#include <string>

class PortLister;

class PortDiscovery {
public:
    explicit PortDiscovery(PortLister& lister) : lister_(lister) {}

    // One pass; `emitText` receives "None" and the descriptions. Returns true if the listing
    // changed. Same ports in the same order with other descriptions count as no change.
    bool pass(const std::function<void(const std::string&)>& emitText);

    // The listing seen by the previous pass; empty stands for "None".
    PortListing lastListPort;

private:
    PortLister& lister_;
};
