#pragma once
// An open instrument resource: message-based write and query with a time-out.
#include <string>

namespace visa {

class Instrument {
public:
    virtual ~Instrument() = default;
    // The time-out of every later write and reply, in milliseconds.
    virtual void setTimeout(int timeout_ms) = 0;
    // Sends one command message. Throws VisaError.
    virtual void write(const std::string& message) = 0;
    // Sends one command message and returns the one reply message, termination included.
    // Throws VisaError, also when no complete reply arrives within the time-out.
    virtual std::string query(const std::string& message) = 0;
};

} // namespace visa
