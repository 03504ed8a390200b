#include "instrumentLink.h"

#include "visaError.h"

namespace sourcemeter {

void InstrumentLink::replace(const Opener& open) {
    std::lock_guard<std::mutex> lock(mutex_);
    inst.reset();
    inst = open();
}

void InstrumentLink::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    inst.reset();
}

bool InstrumentLink::connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inst != nullptr;
}

visa::Instrument& InstrumentLink::instrument() {
    if (!inst)
        throw visa::VisaError("no instrument is connected");
    return *inst;
}

void InstrumentLink::setTimeout(int timeout_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    instrument().setTimeout(timeout_ms);
}

void InstrumentLink::write(const std::string& command) {
    std::lock_guard<std::mutex> lock(mutex_);
    instrument().write(command);
}

std::string InstrumentLink::query(const std::string& command) {
    std::lock_guard<std::mutex> lock(mutex_);
    return instrument().query(command);
}

bool InstrumentLink::writeIf(const std::function<bool()>& stillWanted, const std::string& command) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stillWanted())
        return false;
    instrument().write(command);
    return true;
}

std::string InstrumentLink::tryWrite(const std::string& command, int timeout_ms,
                                     int restore_ms) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!inst)
        return {};
    std::string cause;
    try {
        inst->setTimeout(timeout_ms);
        inst->write(command);
    } catch (const std::exception& e) {
        cause = e.what();
    }
    try {
        inst->setTimeout(restore_ms);
    } catch (const std::exception& e) {
        if (cause.empty())
            cause = e.what();
    }
    return cause;
}

} // namespace sourcemeter
