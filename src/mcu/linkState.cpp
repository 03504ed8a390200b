#include "linkState.h"

namespace mcu {

LinkState::LinkState(std::function<void()> wake) : wake_(std::move(wake)) {}

std::uint64_t LinkState::reopenLocked(const std::string& portName) {
    // The worker closes a port still open for the old link before it opens the new one.
    comName_ = portName;
    ++generation_;
    portOpenFlag = 1;
    portDataTxRxEnableFlag = 1;
    mcuDataTxFlag = 0;
    return generation_;
}

std::uint64_t LinkState::requestOpen(const std::string& portName) {
    std::uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generation = reopenLocked(portName);
    }
    wake_();
    return generation;
}

bool LinkState::holdReplay() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (portDataTxRxEnableFlag != 1)
            return false;
        mcuDataTxFlag = 0;
    }
    wake_();
    return true;
}

std::uint64_t LinkState::requestReplay(std::vector<ReplayRecord> rows, bool loaded,
                                       const std::function<void(std::uint64_t)>& taken) {
    std::uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (comName_ == "None")
            return 0;
        batMcuData.assign(rows.begin(), rows.end());
        generation = reopenLocked(comName_);
        if (loaded)
            mcuDataTxFlag = 1;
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
        portDataTxRxEnableFlag = 0;
        mcuDataTxFlag = 0;
        if (comName_ == "None")
            return ticket;
        comName_ = "None";
        // An open request not yet served belongs to the closed link.
        portOpenFlag = 0;
        ticket.named = true;
        ticket.generation = ++generation_;
        if (!callerIsWorker && workerActive_) {
            closeRequested_ = generation_;
            ticket.handOver = true;
        }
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
    return {generation_, portOpenFlag, portDataTxRxEnableFlag, mcuDataTxFlag, comName_};
}

bool LinkState::changedSince(const LinkView& seen) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_ || closeRequested_ > closeServed_ || generation_ != seen.generation ||
           portOpenFlag != seen.portOpenFlag ||
           portDataTxRxEnableFlag != seen.portDataTxRxEnableFlag ||
           mcuDataTxFlag != seen.mcuDataTxFlag;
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
    if (generation != generation_)
        return;
    portOpenFlag = 0;
    if (!opened)
        portDataTxRxEnableFlag = 0;
}

bool LinkState::receiveFailed(std::uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_ || portDataTxRxEnableFlag == 0)
        return false;
    portDataTxRxEnableFlag = 0;
    return true;
}

LinkState::ReplayStep LinkState::takeReplayRow(std::uint64_t generation, ReplayRecord* row) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_ || mcuDataTxFlag != 1 || portDataTxRxEnableFlag != 1)
        return ReplayStep::None;
    if (batMcuData.empty())
        return ReplayStep::Exhausted;
    *row = batMcuData.front();
    batMcuData.pop_front();
    return ReplayStep::Send;
}

std::string LinkState::comName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return comName_;
}

std::size_t LinkState::replayRowsLeft() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return batMcuData.size();
}

} // namespace mcu
