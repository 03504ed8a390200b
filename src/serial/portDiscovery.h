#pragma once
// The port discovery pass of both workers: list the ports and, when the listing differs from
// the one seen last, send the clearing text noPortText and then every description in order. And
// the one wait of a worker between passes: for its wake-up, its port and a change of the
// listing, so an idle worker sleeps until something happens.
#include "portRecord.h"

#include <chrono>
#include <functional>
#include <string>

namespace platform {
class Wakeup;
}

namespace serial {

class PortLister;

class PortDiscovery {
public:
    explicit PortDiscovery(PortLister& lister) : lister_(lister) {}

    // One pass; `emitText` receives noPortText and the descriptions. Returns true if the listing
    // changed. Same ports in the same order with other descriptions count as no change. When
    // the lister knows that nothing changed, the pass lists nothing.
    bool pass(const std::function<void(const std::string&)>& emitText);

    struct WaitResult {
        bool woken = false;   // the wake-up was raised (not drained)
        short portEvents = 0; // poll revents of the port
    };
    // Waits until the wake-up is raised, `portFd` (if >= 0) is readable or hung up, or the
    // listing may have changed (the lister's change event, or `listingInterval` for a lister
    // without events; negative: no limit). A change is taken from the lister here, so the
    // next pass lists; the caller goes back to its loop when neither of the other two came.
    WaitResult waitForWork(platform::Wakeup& wakeup, int portFd,
                           std::chrono::milliseconds listingInterval);

    // The listing seen by the previous pass; empty when there was no port.
    PortListing lastListPort;

private:
    PortLister& lister_;
};

} // namespace serial
