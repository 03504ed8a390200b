#pragma once
// A serial instrument resource over a tty device: a serial::SerialLine at the VISA serial
// defaults, under the instrument's own lock, so that two threads may share one connection:
// each write and each query (command to reply) is one uninterrupted exchange.
#include "instrument.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace serial {
class SerialLine;
}

namespace visa {

// The longest reply taken, termination included: a reply that grows past it without a line
// feed is an error, not a buffer that grows until the time-out.
constexpr std::size_t maxReplyBytes = 64 * 1024;

class SerialInstrument : public Instrument {
public:
    // Opens `device` at the serial defaults; throws VisaError.
    explicit SerialInstrument(const std::string& device);
    ~SerialInstrument() override;
    SerialInstrument(const SerialInstrument&) = delete;
    SerialInstrument& operator=(const SerialInstrument&) = delete;

    void setTimeout(int timeout_ms) override;
    void write(const std::string& message) override;
    std::string query(const std::string& message) override;

private:
    void writeLocked(const std::string& message);

    std::mutex mutex_;
    std::unique_ptr<serial::SerialLine> line_;
    int timeout_ms_;
    std::string device_;
};

} // namespace visa
