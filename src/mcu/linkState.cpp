#include "linkState.h"

#include <cassert>

namespace mcu {

namespace {

bool opening(LinkPhase phase) {
    return phase == LinkPhase::Opening || phase == LinkPhase::OpeningReplay;
}

bool receiveEnabled(LinkPhase phase) {
    return opening(phase) || phase == LinkPhase::Receiving || phase == LinkPhase::Replaying;
}

bool replaying(LinkPhase phase) {
    return phase == LinkPhase::OpeningReplay || phase == LinkPhase::Replaying;
}

} // namespace

LinkState::LinkState(std::function<void()> wake) : wake_(std::move(wake)) {}

std::uint64_t LinkState::reopenLocked(const std::string& portName) {
    // The worker closes a port still open for the old link before it opens the new one.
    comName_ = portName;
    ++generation_;
    phase_ = LinkPhase::Opening;
    return generation_;
}

std::uint64_t LinkState::requestOpen(const std::string& portName) {
    std::uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generation = reopenLocked(portName);
        checkLocked();
    }
    wake_();
    return generation;
}

bool LinkState::holdReplay() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!receiveEnabled(phase_))
            return false;
        if (phase_ == LinkPhase::OpeningReplay)
            phase_ = LinkPhase::Opening;
        else if (phase_ == LinkPhase::Replaying)
            phase_ = LinkPhase::Receiving;
        checkLocked();
    }
    wake_();
    return true;
}

std::uint64_t LinkState::requestReplay(std::vector<ReplayRecord> rows, bool loaded,
                                       const std::function<void(std::uint64_t)>& taken) {
    std::uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!comName_)
            return 0;
        batMcuData.assign(rows.begin(), rows.end());
        generation = reopenLocked(*comName_);
        if (loaded)
            phase_ = LinkPhase::OpeningReplay;
        checkLocked();
        if (taken)
            taken(generation);
    }
    wake_();
    return generation;
}

LinkState::CloseTicket LinkState::beginClose(bool callerIsWorker, std::uint64_t onlyGeneration) {
    CloseTicket ticket;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (onlyGeneration != 0 && onlyGeneration != generation_)
            return ticket;
        if (!comName_)
            return ticket; // Idle already
        comName_.reset();
        // An open request not yet served belongs to the closed link.
        phase_ = LinkPhase::Idle;
        ticket.named = true;
        ticket.generation = ++generation_;
        if (!callerIsWorker && workerActive_) {
            closeRequested_ = generation_;
            ticket.handOver = true;
        }
        checkLocked();
    }
    if (ticket.handOver)
        wake_();
    return ticket;
}

void LinkState::awaitClosed(const CloseTicket& ticket) {
    std::unique_lock<std::mutex> lock(mutex_);
    closed_.wait(lock, [&] { return closeServed_ >= ticket.generation || !workerActive_; });
}

void LinkState::requestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_();
}

void LinkState::awaitWorkerStopped() {
    std::unique_lock<std::mutex> lock(mutex_);
    closed_.wait(lock, [&] { return workerFinished_; });
}

void LinkState::workerStarted() {
    std::lock_guard<std::mutex> lock(mutex_);
    workerActive_ = true;
}

void LinkState::workerStopped() {
    // Notified under the lock: the object may be destroyed as soon as a waiter sees this.
    std::lock_guard<std::mutex> lock(mutex_);
    workerActive_ = false;
    workerFinished_ = true;
    closeServed_ = closeRequested_;
    closed_.notify_all();
}

bool LinkState::stopping() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

LinkView LinkState::view() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {generation_,
            phase_,
            opening(phase_) ? 1 : 0,
            receiveEnabled(phase_) ? 1 : 0,
            replaying(phase_) ? 1 : 0,
            comName_.value_or(std::string())};
}

bool LinkState::changedSince(const LinkView& seen) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_ || closeRequested_ > closeServed_ || generation_ != seen.generation ||
           phase_ != seen.phase;
}

bool LinkState::closePending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closeRequested_ > closeServed_;
}

void LinkState::portClosed() {
    std::lock_guard<std::mutex> lock(mutex_);
    closeServed_ = closeRequested_;
    closed_.notify_all();
}

void LinkState::openDone(std::uint64_t generation, bool opened) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The guard keeps a Connect made while an older open ran (I4).
    if (generation != generation_ || !opening(phase_))
        return;
    if (!opened)
        phase_ = LinkPhase::Halted;
    else
        phase_ = phase_ == LinkPhase::OpeningReplay ? LinkPhase::Replaying : LinkPhase::Receiving;
    checkLocked();
}

bool LinkState::receiveFailed(std::uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_ || !receiveEnabled(phase_))
        return false;
    phase_ = LinkPhase::Halted;
    checkLocked();
    return true;
}

LinkState::ReplayStep LinkState::takeReplayRow(std::uint64_t generation, ReplayRecord* row) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_ || phase_ != LinkPhase::Replaying)
        return ReplayStep::None;
    if (batMcuData.empty())
        return ReplayStep::Exhausted;
    *row = batMcuData.front();
    batMcuData.pop_front();
    return ReplayStep::Send;
}

std::optional<std::string> LinkState::comName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return comName_;
}

std::size_t LinkState::replayRowsLeft() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return batMcuData.size();
}

void LinkState::checkLocked() const {
    assert(comName_.has_value() == (phase_ != LinkPhase::Idle)); // I1
    assert(closeServed_ <= closeRequested_ && closeRequested_ <= generation_); // I5
}

} // namespace mcu
