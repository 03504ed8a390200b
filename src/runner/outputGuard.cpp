#include "outputGuard.h"

#include "smCommands.h"

#include <exception>

namespace runner {

namespace {
class GuardedInstrument : public visa::Instrument {
public:
    GuardedInstrument(std::unique_ptr<visa::Instrument> inner, std::shared_ptr<OutputGuard> guard)
        : inner_(std::move(inner)), guard_(std::move(guard)) {
        guard_->attach(inner_.get());
    }
    ~GuardedInstrument() override { guard_->detach(inner_.get()); }
    void setTimeout(int timeout_ms) override { inner_->setTimeout(timeout_ms); }
    void write(const std::string& message) override { inner_->write(message); }
    std::string query(const std::string& message) override { return inner_->query(message); }

private:
    std::unique_ptr<visa::Instrument> inner_;
    std::shared_ptr<OutputGuard> guard_;
};
} // namespace

std::string OutputGuard::switchOff() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!instrument_)
        return "no instrument is open";
    try {
        instrument_->write(sourcemeter::smcmd::outputOff);
        ++offSent_;
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

int OutputGuard::offCommandsSent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return offSent_;
}

bool OutputGuard::attached() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return instrument_ != nullptr;
}

void OutputGuard::attach(visa::Instrument* instrument) {
    std::lock_guard<std::mutex> lock(mutex_);
    instrument_ = instrument;
}

void OutputGuard::detach(visa::Instrument* instrument) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (instrument_ == instrument)
        instrument_ = nullptr;
}

void OutputGuard::noteSent() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++offSent_;
}

std::unique_ptr<visa::Instrument> GuardedResourceManager::openResource(const std::string& resource) {
    std::unique_ptr<visa::Instrument> inner =
        open_ ? open_(resource) : visa::ResourceManager::openResource(resource);
    inner->write(sourcemeter::smcmd::outputOff);
    guard_->noteSent();
    return std::make_unique<GuardedInstrument>(std::move(inner), guard_);
}

} // namespace runner
