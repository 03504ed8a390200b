#pragma once
// The McuData log as the threads share it. The worker starts a fresh log in its open phase
// and appends rows; closeComPort (GUI thread, or the worker at the end of a replay) hands
// the log over in one short step, and a save, run in the worker's save thread, writes it.
// Each log belongs to the link generation whose open phase started it, so a row of a link
// that has been closed meanwhile is refused.
//
// Locks. The log lock guards the current log, the logs handed over and the settings, and is
// held only for short steps, never while a file is written or while the worker waits. The
// save lock is held while files are written, so two saves never interleave.
//
// A log whose file could not be written stays handed over, with its stamp, and is written by
// the next save, before the logs closed after it; nothing is dropped because a save failed.
// Each log's journal writes its own W lines as its files are placed; the LogPlacedHook
// (savedLog.h) only tells the caller once every row of a log is placed.
// Qt-free.
#include "mcuDataLog.h"
#include "savedLog.h"

#include <cstdint>
#include <deque>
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
        std::vector<std::string> written;         // paths, in order
        std::vector<workbook::PlacedFile> placed; // the same, with the rows each holds
        std::string error;                        // empty when everything was written
        std::size_t rowsKept = 0;                 // rows of logs kept for the next try
        std::string journal;                      // when failed: the journal that holds every row of the log, or ""
    };
    // closeComPort: hands the current log over (a fresh one that belongs to no link takes its
    // place), when it holds a row. Quick; the save follows with saveKeptLogs.
    void closeLog();
    // Save thread: takes the journals of every log handed over to the disk, without the log
    // lock; true when all their rows are on the disk then (in journals or placed files), so
    // that "saved" may be said before the workbooks are written. False when a log has no
    // journal or the disk refused: then only its placed workbooks make it durable.
    bool syncKeptJournals();
    // Writes every log handed over into `folder` (or the fallback's folder), oldest first.
    SaveResult saveKeptLogs(const std::string& folder);
    // closeLog() then saveKeptLogs().
    SaveResult saveClosedLog(const std::string& folder);

    // The id of the current log (for the journal), see savedLog.h.
    std::uint64_t logId() const;
    void setPlacedHook(workbook::LogPlacedHook hook);

    // Tests and the benchmark.
    std::size_t rowCount() const;
    std::string sheetTitle() const;
    std::size_t keptLogs() const;
    // Rows of logs handed over that no file holds yet (a save that failed keeps them).
    std::size_t keptRows() const;
    void setStampSource(std::function<std::string()> stamp);
    // Journal hook: each log started by excelInit from now on keeps a journal in `folder`.
    void setJournalFolder(const std::string& folder);
    // Where a log's journal and workbooks go when the folder refuses them, from the next log
    // on (journals) and the next save on (workbooks); none unless set.
    void setFallback(platform::Fallback fallback);
    // Tests: the journals' syncer (JournalSyncer::instance() unless set).
    void setJournalSyncer(std::shared_ptr<journal::JournalSyncer> syncer);
    // The row clock of the current log and of every later one (see McuDataLog).
    void setRowClock(McuDataLog::RowClock clock);

private:
    struct Kept {
        std::uint64_t id = 0;
        McuDataLog log;
    };

    mutable std::mutex mutex_; // the log lock
    std::function<std::string()> stamp_;
    McuDataLog::RowClock rowClock_ = common::rowTimeNow;
    McuDataLog log_;
    std::uint64_t logId_ = 0;
    std::uint64_t generation_ = 0;
    std::deque<Kept> kept_;
    workbook::LogPlacedHook placedHook_;
    bool journaling_ = false;
    std::string journalFolder_;
    std::shared_ptr<journal::JournalSyncer> journalSyncer_;
    platform::Fallback fallback_;

    std::mutex saveMutex_; // the save lock: held while files are written
};

} // namespace mcu
