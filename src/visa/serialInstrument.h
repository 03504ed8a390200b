#pragma once
// A serial instrument resource over a tty device. QSerialPort opens and configures the
// device (and holds its lock file); every byte then goes through POSIX calls on the
// descriptor, under the instrument's own lock, so that two threads may share one connection:
// each write and each query (command to reply) is one uninterrupted exchange.
#include "instrument.h"

#include <memory>
#include <mutex>
#include <string>

class QSerialPort;

namespace visa {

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
    void discardInput();

    std::mutex mutex_;
    std::unique_ptr<QSerialPort> port_;
    int fd_ = -1;
    int timeout_ms_;
    std::string device_;
};

} // namespace visa
