#include "mcuLogStore.h"

#include <atomic>

namespace mcu {

namespace {
std::uint64_t nextLogId() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}
} // namespace

McuLogStore::McuLogStore(std::function<std::string()> stamp)
    : stamp_(std::move(stamp)), log_(stamp_()), logId_(nextLogId()) {}

void McuLogStore::excelInit(std::uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.excelInit(stamp_());
    logId_ = nextLogId();
    if (journaling_)
        log_.journalInto(journalFolder_, journalSyncer_, fallback_);
    generation_ = generation;
}

bool McuLogStore::append(std::uint64_t generation, const FrameWords& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation == 0 || generation != generation_)
        return false;
    log_.append(frame);
    return true;
}

void McuLogStore::closeLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    McuDataLog closed(stamp_());
    closed.setRowClock(rowClock_);
    std::swap(closed, log_);
    const std::uint64_t id = logId_;
    logId_ = nextLogId();
    generation_ = 0;
    if (closed.rowCount() > 0)
        kept_.push_back({id, std::move(closed)});
}

McuLogStore::SaveResult McuLogStore::saveClosedLog(const std::string& folder) {
    closeLog();
    return saveKeptLogs(folder);
}

bool McuLogStore::syncKeptJournals() {
    // Under the save lock no save takes a log out of kept_; a hand-over meanwhile only adds at
    // the back, which leaves references to the others valid (std::deque). So the logs can be
    // synced after the log lock is let go, and the worker's rows never wait for the disk.
    std::lock_guard<std::mutex> saveLock(saveMutex_);
    std::vector<McuDataLog*> logs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Kept& k : kept_)
            logs.push_back(&k.log);
    }
    bool durable = true;
    for (McuDataLog* log : logs)
        durable = log->syncJournal() && durable;
    return durable;
}

McuLogStore::SaveResult McuLogStore::saveKeptLogs(const std::string& folder) {
    std::lock_guard<std::mutex> saveLock(saveMutex_);
    SaveResult result;
    for (;;) {
        // The oldest log is taken out while it is written; rows and hand-overs go on.
        Kept kept;
        workbook::LogPlacedHook hook;
        platform::Fallback fallback;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (kept_.empty())
                break;
            kept = std::move(kept_.front());
            kept_.pop_front();
            hook = placedHook_;
            fallback = fallback_;
        }
        try {
            platform::writeWithFallback(folder, fallback, [&](const std::string& to) {
                for (std::string& path : kept.log.save(to, &result.placed))
                    result.written.push_back(std::move(path));
            });
        } catch (const std::exception& e) {
            // workbook::WorkbookError, or no memory for the writer's buffers.
            result.error = e.what();
            // Named only when the journal holds every row of the log (its disk took them).
            if (kept.log.syncJournal())
                result.journal = kept.log.journalPath();
            std::lock_guard<std::mutex> lock(mutex_);
            kept_.push_front(std::move(kept));
            break;
        }
        if (hook && !result.written.empty())
            hook({kept.id, kept.log.sheetTitle(), std::int64_t(kept.log.rowCount()),
                  result.written.back()});
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Kept& k : kept_)
        result.rowsKept += k.log.rowCount() - k.log.savedRows();
    return result;
}

std::uint64_t McuLogStore::logId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return logId_;
}

void McuLogStore::setPlacedHook(workbook::LogPlacedHook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    placedHook_ = std::move(hook);
}

std::size_t McuLogStore::rowCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_.rowCount();
}

std::string McuLogStore::sheetTitle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_.sheetTitle();
}

std::size_t McuLogStore::keptLogs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_.size();
}

std::size_t McuLogStore::keptRows() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t rows = 0;
    for (const Kept& k : kept_)
        rows += k.log.rowCount() - k.log.savedRows();
    return rows;
}

void McuLogStore::setJournalFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    journaling_ = true;
    journalFolder_ = folder;
}

void McuLogStore::setFallback(platform::Fallback fallback) {
    std::lock_guard<std::mutex> lock(mutex_);
    fallback_ = std::move(fallback);
}

void McuLogStore::setJournalSyncer(std::shared_ptr<journal::JournalSyncer> syncer) {
    std::lock_guard<std::mutex> lock(mutex_);
    journalSyncer_ = std::move(syncer);
}

void McuLogStore::setRowClock(McuDataLog::RowClock clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    rowClock_ = std::move(clock);
    log_.setRowClock(rowClock_);
}

void McuLogStore::setStampSource(std::function<std::string()> stamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    stamp_ = std::move(stamp);
}

} // namespace mcu
