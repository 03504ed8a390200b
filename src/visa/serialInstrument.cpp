#include "serialInstrument.h"

#include "resourceManager.h"
#include "serialLine.h"
#include "visaError.h"

#include <chrono>

namespace visa {

namespace {

// The VISA layer speaks in VisaError; the line's own failures become one.
template <typename Exchange>
auto asVisa(Exchange exchange) -> decltype(exchange()) {
    try {
        return exchange();
    } catch (const serial::LineError& e) {
        throw VisaError(e.what());
    }
}

} // namespace

SerialInstrument::SerialInstrument(const std::string& device)
    : timeout_ms_(defaultTimeout_ms), device_(device) {
    line_ = asVisa([&] { return std::make_unique<serial::SerialLine>(device, defaultBaudRate); });
}

SerialInstrument::~SerialInstrument() = default;

void SerialInstrument::setTimeout(int timeout_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    timeout_ms_ = timeout_ms;
}

void SerialInstrument::write(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeLocked(message);
}

std::string SerialInstrument::query(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A reply that came after an earlier query had timed out must not pass for this one's.
    asVisa([&] { line_->discardInput(); });
    writeLocked(message);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
    std::string reply;
    char buffer[256];
    for (;;) {
        const platform::IoOutcome ready = platform::waitReadable(line_->fd(), deadline);
        if (ready.end == platform::IoEnd::TimedOut)
            throw VisaError(device_ + ": no reply within " + std::to_string(timeout_ms_) + " ms");
        if (ready.end != platform::IoEnd::Done)
            throw VisaError(device_ + ": the connection was lost");
        const std::size_t n = asVisa([&] { return line_->readSome(buffer, sizeof buffer); });
        for (std::size_t k = 0; k < n; ++k) {
            reply.push_back(buffer[k]);
            // Bytes after the termination belong to no query of ours; the next query drops them.
            if (buffer[k] == terminationCharacter)
                return reply;
            if (reply.size() >= maxReplyBytes)
                throw VisaError(device_ + ": a reply of more than " + std::to_string(maxReplyBytes) +
                                " bytes without a line feed");
        }
    }
}

void SerialInstrument::writeLocked(const std::string& message) {
    const std::string data = message + terminationCharacter;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
    asVisa([&] { line_->writeAll(data.data(), data.size(), -1, {}, deadline); });
}

} // namespace visa
