#include "mcuLogStore.h"

#include "workbookerror.h"

namespace mcu {

McuLogStore::McuLogStore(std::function<std::string()> stamp)
    : stamp_(std::move(stamp)), log_(stamp_()) {}

void McuLogStore::excelInit(std::uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.excelInit(stamp_());
    if (journaling_)
        log_.journalInto(journalFolder_);
    generation_ = generation;
}

bool McuLogStore::append(std::uint64_t generation, const FrameWords& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation == 0 || generation != generation_)
        return false;
    log_.append(frame);
    return true;
}

McuLogStore::SaveResult McuLogStore::saveClosedLog(const std::string& folder,
                                                   const std::function<bool()>& abandon) {
    std::lock_guard<std::mutex> saveLock(saveMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        McuDataLog closed(stamp_());
        std::swap(closed, log_);
        generation_ = 0;
        if (closed.rowCount() > 0)
            kept_.push_back(std::move(closed));
    }
    return saveKeptLocked(folder, abandon);
}

McuLogStore::SaveResult McuLogStore::saveKeptLogs(const std::string& folder) {
    std::lock_guard<std::mutex> saveLock(saveMutex_);
    return saveKeptLocked(folder, {});
}

McuLogStore::SaveResult McuLogStore::saveKeptLocked(const std::string& folder,
                                                    const std::function<bool()>& abandon) {
    SaveResult result;
    std::vector<McuDataLog> still;
    for (McuDataLog& log : kept_) {
        if (result.error.empty()) {
            try {
                for (std::string& path : log.save(folder, abandon))
                    result.written.push_back(std::move(path));
            } catch (const std::exception& e) {
                // workbook::WorkbookError, or no memory for the writer's buffers.
                result.error = e.what();
            }
        }
        if (!log.fullySaved()) {
            result.rowsKept += log.rowCount() - log.savedRows();
            still.push_back(std::move(log));
        }
    }
    kept_ = std::move(still);
    return result;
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
    std::lock_guard<std::mutex> lock(saveMutex_);
    return kept_.size();
}

void McuLogStore::setJournalFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    journaling_ = true;
    journalFolder_ = folder;
}

void McuLogStore::setStampSource(std::function<std::string()> stamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    stamp_ = std::move(stamp);
}

} // namespace mcu
