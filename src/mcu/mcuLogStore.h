#pragma once
// The McuData log as the two threads share it. The worker starts a fresh log in its open
// phase and appends rows; closeComPort (GUI thread, or the worker at the end of a replay)
// takes the log out and writes it. Each log belongs to the link generation whose open phase
// started it, so a row of a link that has been closed meanwhile is refused. The lock is held
// only for these short steps, never while a file is written or while the worker waits.
//
// A log whose file could not be written is kept, with its stamp, and written by the next
// save before the log then closed; nothing is dropped because a save failed. Qt-free.
#include "mcuDataLog.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace mcu {

class McuLogStore {
public:
    // `stamp` gives the file stamp of each fresh log (the local minute in the program).
    explicit McuLogStore(std::function<std::string()> stamp);

    // Worker, open phase: a fresh log for link `generation`; rows of the old one are dropped.
    void excelInit(std::uint64_t generation);
    // Worker, receive phase: appends when the log still belongs to `generation`.
    bool append(std::uint64_t generation, const FrameWords& frame);

    struct SaveResult {
        std::vector<std::string> written; // paths, in order
        std::string error;                // empty when everything was written
        std::size_t rowsKept = 0;         // rows of logs kept for the next try
    };
    // closeComPort: takes the current log (a fresh one that belongs to no link takes its
    // place) and writes it into `folder`, after any log kept from a failed save. `abandon`
    // gives a write up (the program is ending); its log is kept like a failed one.
    SaveResult saveClosedLog(const std::string& folder, const std::function<bool()>& abandon = {});
    // Program end: one more try for logs kept from failed saves.
    SaveResult saveKeptLogs(const std::string& folder);

    // Tests and the benchmark.
    std::size_t rowCount() const;
    std::string sheetTitle() const;
    std::size_t keptLogs() const;
    void setStampSource(std::function<std::string()> stamp);
    // Journal hook: each log started by excelInit from now on keeps a journal in `folder`.
    void setJournalFolder(const std::string& folder);

private:
    SaveResult saveKeptLocked(const std::string& folder, const std::function<bool()>& abandon);

    mutable std::mutex mutex_; // the current log, its generation and the stamp source
    std::function<std::string()> stamp_;
    McuDataLog log_;
    std::uint64_t generation_ = 0;
    bool journaling_ = false;
    std::string journalFolder_;

    mutable std::mutex saveMutex_; // the kept logs; held while files are written
    std::vector<McuDataLog> kept_;
};

} // namespace mcu
