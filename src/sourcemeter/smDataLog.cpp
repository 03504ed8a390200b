#include "smDataLog.h"

#include "filePlacement.h"
#include "fileStamp.h"
#include "logParts.h"
#include "pathName.h"
#include "smDataColumns.h"
#include "timeRecord.h"
#include "workbook.h"
#include "xlsxLimits.h"

#include <algorithm>
#include <atomic>

namespace sourcemeter {

const std::size_t SmDataLog::defaultRowsPerFile = std::size_t(workbook::limits::maxRows - 1);

namespace {
std::uint64_t nextLogId() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}
} // namespace

SmDataLog::SmDataLog(std::string directory) : directory_(std::move(directory)) {
    initLocked();
}

void SmDataLog::initLocked() {
    sheetTitle_ = common::fileStamp() + "-SmData";
    timeStamp_ = 0;
    lineCount_ = 2;
    rows_ = std::vector<Row>();
    times_ = common::TimeMap();
    logId_ = nextLogId();
    if (journaling_) {
        journal_.setFallback(fallback_);
        journal_.start(directory_, journal::Kind::SmData, sheetTitle_);
    }
}

void SmDataLog::enableJournal() {
    std::lock_guard<std::mutex> lock(mutex_);
    journaling_ = true;
    if (!journal_.started()) {
        journal_.setFallback(fallback_);
        journal_.start(directory_, journal::Kind::SmData, sheetTitle_);
    }
}

void SmDataLog::stepStarted(int testCase, int step, const std::string& description) {
    std::lock_guard<std::mutex> lock(mutex_);
    testCase_ = testCase;
    step_ = step;
    journal_.stepStart(rowClock_(), testCase, step, description);
}

void SmDataLog::testEnded(const std::string& how) {
    std::lock_guard<std::mutex> lock(mutex_);
    journal_.testEnd(rowClock_(), how);
}

void SmDataLog::keepCurrentLocked() {
    if (rows_.empty())
        return;
    Kept k;
    k.id = logId_;
    k.stem = sheetTitle_;
    k.rows = std::move(rows_);
    k.times = std::move(times_);
    k.bootId = common::bootId();
    times_ = common::TimeMap();
    // The journal goes with its rows; the fresh log gets a writer of its own.
    k.journal = std::move(journal_);
    journal_ = journal::JournalWriter();
    kept_.push_back(std::move(k));
}

void SmDataLog::excelInit() {
    std::lock_guard<std::mutex> lock(mutex_);
    keepCurrentLocked();
    initLocked();
}

int SmDataLog::addRow(double vcell_mV, double icell_mA, int timeStep) {
    std::lock_guard<std::mutex> lock(mutex_);
    const common::RowTime time = rowClock_();
    rows_.push_back({timeStamp_, vcell_mV, icell_mA});
    times_.add(std::int64_t(rows_.size()), time);
    journal_.smRow(time, testCase_, step_, timeStamp_, vcell_mV, icell_mA);
    timeStamp_ += timeStep;
    ++lineCount_;
    return lineCount_ - 2;
}

void SmDataLog::handOver() {
    std::lock_guard<std::mutex> lock(mutex_);
    keepCurrentLocked();
    initLocked();
}

void SmDataLog::writeKept(Kept& log, const std::string& folder, SaveResult& result,
                          std::size_t rowsPerFile, const RowClock& clock) {
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    // Later parts follow the first file's name, in the folder written to now (the fallback
    // folder may take them after the first went to the log's own).
    std::string stem = prefix + log.stem;
    if (!log.firstStem.empty())
        stem = common::folderOf(log.firstStem) == common::folderOf(prefix + "x")
                   ? log.firstStem
                   : prefix + common::baseName(log.firstStem);
    placeSmDataWorkbooks(stem, log.rows,
                         log.times, log.bootId, log.savedRows, rowsPerFile,
                         [&](const std::string& path, std::size_t first, std::size_t end) {
                             if (first == 0)
                                 log.firstStem = common::logPartOf(path).logStem;
                             log.savedRows = end;
                             log.lastFile = path;
                             log.journal.placed(clock(), std::int64_t(end), path);
                             result.placed.push_back(
                                 {path, std::int64_t(first + 1), std::int64_t(end - first)});
                             result.path = path;
                         });
}

void SmDataLog::syncKeptJournalsLocked() {
    // Under the save lock nothing takes a log out of kept_, and a hand-over only adds at the
    // back, which leaves references to the others valid (std::deque): the journals are synced
    // after the log lock is let go, so rows never wait for the disk.
    std::vector<journal::JournalWriter*> journals;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Kept& k : kept_)
            journals.push_back(&k.journal);
    }
    for (journal::JournalWriter* j : journals)
        j->flush();
}

SmDataLog::SaveResult SmDataLog::saveKept() {
    std::lock_guard<std::mutex> saveLock(saveMutex_);
    // The newest rows reach the disk first in their journals (milliseconds), so a kill while
    // the workbooks are written loses none of them.
    syncKeptJournalsLocked();
    SaveResult result;
    for (;;) {
        // Take the oldest kept log out while it is written; rows and hand-overs go on.
        Kept log;
        std::size_t rowsPerFile;
        workbook::LogPlacedHook hook;
        platform::Fallback fallback;
        RowClock clock;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (kept_.empty() || !result.error.empty())
                break;
            log = std::move(kept_.front());
            kept_.pop_front();
            rowsPerFile = rowsPerFile_;
            hook = placedHook_;
            fallback = fallback_;
            clock = rowClock_;
        }
        try {
            platform::writeWithFallback(directory_, fallback, [&](const std::string& folder) {
                writeKept(log, folder, result, rowsPerFile, clock);
            });
        } catch (const std::exception& e) {
            // common::PlacementError, or no memory for the writer's buffers.
            result.error = e.what();
            // Named only when the journal holds every row of the log (its disk took them).
            if (log.journal.flush())
                result.journal = log.journal.path();
            std::lock_guard<std::mutex> lock(mutex_);
            kept_.push_front(std::move(log));
            break;
        }
        if (hook)
            hook({log.id, log.stem, std::int64_t(log.rows.size()), log.lastFile});
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Kept& k : kept_)
        result.rowsKept += k.rows.size() - k.savedRows;
    if (!result.error.empty())
        result.kind = SaveResult::Kind::Failed;
    else if (!result.placed.empty())
        result.kind = SaveResult::Kind::Saved;
    return result;
}

SmDataLog::SaveResult SmDataLog::excelSave() {
    handOver();
    return saveKept();
}

std::string SmDataLog::sheetTitle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sheetTitle_;
}

std::int64_t SmDataLog::timeStamp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeStamp_;
}

int SmDataLog::lineCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lineCount_;
}

std::vector<SmDataLog::Row> SmDataLog::rows() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rows_;
}

std::uint64_t SmDataLog::logId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return logId_;
}

std::size_t SmDataLog::keptRows() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const Kept& k : kept_)
        n += k.rows.size() - k.savedRows;
    return n;
}

void SmDataLog::setPlacedHook(workbook::LogPlacedHook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    placedHook_ = std::move(hook);
}

void SmDataLog::setFallback(platform::Fallback fallback) {
    std::lock_guard<std::mutex> lock(mutex_);
    fallback_ = std::move(fallback);
}

void SmDataLog::setRowClock(RowClock clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    rowClock_ = std::move(clock);
}

void SmDataLog::setRowsPerFile(std::size_t rows) {
    std::lock_guard<std::mutex> lock(mutex_);
    rowsPerFile_ = std::max<std::size_t>(1, std::min(rows, defaultRowsPerFile));
}

void placeSmDataWorkbooks(const std::string& stemPath, const std::vector<SmDataLog::Row>& rows,
                          const common::TimeMap& times, const std::string& bootId,
                          std::size_t from, std::size_t rowsPerFile,
                          const std::function<void(const std::string&, std::size_t, std::size_t)>& placed) {
    std::string logStem = stemPath;
    while (from < rows.size()) {
        const std::size_t part = from / rowsPerFile;
        const std::size_t first = part * rowsPerFile;
        const std::size_t end = std::min(rows.size(), first + rowsPerFile);
        const std::string stem = common::logPartStem(logStem, int(part + 1));
        const std::string path = placeSmDataWorkbook(stem, rows, times, bootId, first, end);
        if (part == 0)
            logStem = common::logPartOf(path).logStem;
        placed(path, first, end);
        from = end;
    }
}

std::string smRowDigest(const std::vector<SmDataLog::Row>& rows, std::size_t first, std::size_t end) {
    common::RowDigest digest;
    for (std::size_t i = first; i < end && i < rows.size(); ++i) {
        digest.add(rows[i].timeStamp);
        digest.add(rows[i].vcell_mV);
        digest.add(rows[i].icell_mA);
    }
    return digest.text();
}

std::string placeSmDataWorkbook(const std::string& stem, const std::vector<SmDataLog::Row>& rows,
                                const common::TimeMap& times, const std::string& bootId,
                                std::size_t first, std::size_t end) {
    common::TimeRecord timeRecord =
        common::timeRecordOf(times, bootId, std::int64_t(first + 1), std::int64_t(end - first));
    timeRecord.rowDigest = smRowDigest(rows, first, end);
    const workbook::DocumentProperties record = common::encodeTimeRecord(timeRecord);
    return common::placeNewFile(stem, ".xlsx", [&](const common::TempFile& temp) {
        writeSmDataWorkbook(workbook::Destination(temp.fd(), stem + ".xlsx"), rows, first, end, record);
    });
}

void writeSmDataWorkbook(const workbook::Destination& to, const std::vector<SmDataLog::Row>& rows,
                         std::size_t first, std::size_t end,
                         const workbook::DocumentProperties& properties) {
    end = std::min(end, rows.size());
    first = std::min(first, end);
    workbook::StreamWriter writer(to, int(1 + end - first), common::smDataColumns);
    for (int column = 1; column <= common::smDataColumns; ++column)
        writer.writeText(1, column, common::smDataHeadings[std::size_t(column - 1)]);
    int row = 2;
    for (std::size_t i = first; i < end; ++i, ++row) {
        const SmDataLog::Row& r = rows[i];
        writer.writeInteger(row, common::smStampColumn, r.timeStamp);
        writer.writeDouble(row, common::smVcellColumn, r.vcell_mV);
        writer.writeDouble(row, common::smIcellColumn, r.icell_mA);
    }
    writer.setDocumentProperties(properties);
    writer.finish();
}

} // namespace sourcemeter
