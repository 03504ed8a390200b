#pragma once
// Which port a --smu or --mcu argument names, in the program's own port naming (the COM names
// of serial::ComNames that both workers open by): a description as the window's lists show it
// (whole, or the part before " - <device>"), a COM name, a device path (links followed) or a
// VISA resource ASRL<n>::INSTR. Main thread, before the workers start.
#include "portRecord.h"

#include <stdexcept>
#include <string>

namespace runner {

// A port argument that names no port, or more than one; what() says which and lists the ports.
class PortChoiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ChosenPort {
    std::string comName; // "COM300": what the workers' openComPort takes
    std::string device;  // "/dev/pts/4"
};

// `listing`: the ports as the window would list them now (serial::SystemPortLister).
ChosenPort choosePort(const std::string& given, const serial::PortListing& listing);

} // namespace runner
