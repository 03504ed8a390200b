#pragma once
#include <string>
#include <vector>

namespace serial {

// One serial port as the listing reports it. Two records name the same port when their
// system locations match; the description is what the operator sees and picks.
struct PortRecord {
    std::string systemLocation; // for example /dev/ttyUSB0 or /dev/pts/4
    std::string description;    // for example "FT232R USB UART - /dev/ttyUSB0 (COM100)"

    bool operator==(const PortRecord& o) const { return systemLocation == o.systemLocation; }
    bool operator!=(const PortRecord& o) const { return !(*this == o); }
};

// A port listing: empty when there is no port at all.
using PortListing = std::vector<PortRecord>;

// The window's text for "no port": a worker sends it to clear a port list before it lists
// again, and the window's list slots take it so. Inside the program no port is an empty
// listing or an empty optional name, never this text.
inline constexpr char noPortText[] = "None";

} // namespace serial
