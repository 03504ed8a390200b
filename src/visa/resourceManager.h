#pragma once
// The resource manager: opens instrument resources by their resource string. Only serial
// instrument resources exist here, "ASRL<n>::INSTR", where n is the number of the port's
// COM name (the process's COM name table leads from it to the device).
#include "instrument.h"

#include <memory>
#include <string>

namespace visa {

// The VISA defaults for a serial instrument resource, which apply because the program sets no
// line parameter: 9600 baud, 8 data bits, no parity, one stop bit, no flow control; a reply
// ends at a line feed, and every write carries a line feed as its termination.
constexpr int defaultBaudRate = 9600;
constexpr int defaultTimeout_ms = 2000;
constexpr char terminationCharacter = '\n';

// The COM number of "ASRL<n>::INSTR" (either case), or 0 when the text is no such resource.
int serialResourceNumber(const std::string& resource);

class ResourceManager {
public:
    virtual ~ResourceManager() = default;
    // Opens the resource; throws VisaError for a malformed or unknown resource or a failed open.
    // The instrument's port object belongs to the calling thread: destroy it there.
    virtual std::unique_ptr<Instrument> openResource(const std::string& resource);
};

} // namespace visa
