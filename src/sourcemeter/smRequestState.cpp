#include "smRequestState.h"

namespace sourcemeter {

bool SmRequestState::endTest() {
    std::lock_guard<std::mutex> lock(mutex_);
    return startTestFlag.exchange(0) == 1;
}

void SmRequestState::startTest(int mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++testGeneration_;
    testcaseMode = mode;
    plan_.reset();
    planName_.clear();
    startTestFlag = 1;
}

void SmRequestState::startPlan(std::shared_ptr<const TestPlan> plan, std::string name) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++testGeneration_;
    testcaseMode = -1;
    plan_ = std::move(plan);
    planName_ = std::move(name);
    startTestFlag = 1;
}

void SmRequestState::requestOpen(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++openGeneration_;
    comName_ = name;
    portOpenFlag = 1;
}

std::optional<SmRequestState::TestTicket> SmRequestState::takeTest() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (startTestFlag != 1 || takenTestGeneration_ == testGeneration_)
        return std::nullopt;
    takenTestGeneration_ = testGeneration_;
    return TestTicket{testGeneration_, testcaseMode, plan_, planName_};
}

bool SmRequestState::isCurrent(const TestTicket& ticket) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return startTestFlag == 1 && testGeneration_ == ticket.generation;
}

bool SmRequestState::finishTest(const TestTicket& ticket) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (testGeneration_ != ticket.generation)
        return false;
    return startTestFlag.exchange(0) == 1;
}

std::optional<SmRequestState::OpenTicket> SmRequestState::takeOpen() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (portOpenFlag != 1 || takenOpenGeneration_ == openGeneration_)
        return std::nullopt;
    takenOpenGeneration_ = openGeneration_;
    return OpenTicket{openGeneration_, comName_.value_or(std::string())};
}

void SmRequestState::finishOpen(const OpenTicket& ticket) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (openGeneration_ == ticket.generation)
        portOpenFlag = 0;
}

std::optional<std::string> SmRequestState::comName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return comName_;
}

} // namespace sourcemeter
