#pragma once
// The runner's own hold on the source's output. The SMU worker opens its instrument through
// GuardedResourceManager (its resource-manager seam), which switches the output off the moment
// the resource opens, before the worker's first exchange, so no test starts with the output
// state unknown. The guard then keeps a way to the open instrument, so the runner can switch
// the output off again at every end (plan end, failure, signal, lost instrument) from its main
// thread once the worker's test no longer runs.
//
// Threads: the instrument is made, used and destroyed in the worker thread; switchOff() runs
// in any thread. The serial instrument serialises its own exchanges (serialInstrument.h), and
// the guard's lock keeps the instrument alive during switchOff().
#include "resourceManager.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace runner {

class OutputGuard {
public:
    // One attempt to switch the output off; empty when it was sent, else why not.
    std::string switchOff();
    // Output-off commands sent by the guard itself (at the open and by switchOff).
    int offCommandsSent() const;
    bool attached() const;

    // The guarded instrument's side.
    void attach(visa::Instrument* instrument);
    void detach(visa::Instrument* instrument);
    void noteSent();

private:
    mutable std::mutex mutex_;
    visa::Instrument* instrument_ = nullptr;
    int offSent_ = 0;
};

class GuardedResourceManager : public visa::ResourceManager {
public:
    // `open`: how a resource is opened; empty: the VISA layer's own way (tests give fakes).
    using Opener = std::function<std::unique_ptr<visa::Instrument>(const std::string&)>;
    explicit GuardedResourceManager(std::shared_ptr<OutputGuard> guard, Opener open = {})
        : guard_(std::move(guard)), open_(std::move(open)) {}
    // Opens the resource, switches its output off (an error passes on: an instrument that
    // cannot be told to switch off is not used), and hands it over under the guard.
    std::unique_ptr<visa::Instrument> openResource(const std::string& resource) override;

private:
    std::shared_ptr<OutputGuard> guard_;
    Opener open_;
};

} // namespace runner
