#pragma once
// The worker's instrument connection `inst` behind the instrument lock (Qt-free). The lock is
// held for each write, for each query from its command to its reply, and while a new
// connection replaces the old, so the output-off write of End test (GUI thread) never falls
// between a query of the worker and its reply.
#include "instrument.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace sourcemeter {

class InstrumentLink {
public:
    using Opener = std::function<std::unique_ptr<visa::Instrument>()>;

    // Under the lock: releases the present connection (a port cannot be opened twice), then
    // opens the new one. When the open throws, no connection is left and the error passes on.
    void replace(const Opener& open);
    // Drops the connection; the caller's thread must be the one that opened it.
    void release();
    bool connected() const;

    // Each throws visa::VisaError, also when there is no connection.
    void setTimeout(int timeout_ms);
    void write(const std::string& command);
    std::string query(const std::string& command);
    // Writes `command` only if `stillWanted()` holds when the lock is taken; true if written.
    bool writeIf(const std::function<bool()>& stillWanted, const std::string& command);
    // One attempt to write `command` with `timeout_ms`, restoring `restore_ms` afterwards.
    // For switching the source off after a failure: the cause of the first error is returned
    // for the log, empty when it worked or no instrument is connected.
    std::string tryWrite(const std::string& command, int timeout_ms, int restore_ms) noexcept;

private:
    visa::Instrument& instrument();

    mutable std::mutex mutex_; // the instrument lock
    std::unique_ptr<visa::Instrument> inst;
};

} // namespace sourcemeter
