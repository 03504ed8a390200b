#pragma once
// The SmData log: every sample of one source-meter test (time stamp, cell voltage, cell
// current), held compactly in memory while the test runs and written as workbooks when it
// ends. Qt-free.
//
// Locks. The log lock serialises every row, hand-over and initialisation (the window close
// saves from the GUI thread while the worker may still take a sample); it is held only for
// those short steps. Writing files holds the save lock instead, so rows go on while a save
// runs, and two saves never interleave.
//
// Saving. excelSave() hands the current log over to the kept logs (a fresh log takes its
// place) and writes every kept log, oldest first, after taking their journals to the disk. A
// log longer than one sheet goes on in "-part2", "-part3", ... workbooks named after its
// first file (common::logPartStem), time stamps carrying on. Files are placed by
// common::placeNewFile: an existing file (also one created meanwhile) is never replaced, the
// name gets "-2", "-3", ... instead. A log whose save fails stays kept, whole or from its
// first unwritten part, and is written by the next save; nothing is dropped, also not by a
// new test's excelInit().
//
// Time. Each row's time (the row clock, read once) goes to the journal and to the log's time
// map; every workbook file carries its slice of the map as its time record (timeRecord.h).
//
// Journal. Once enabled, every log keeps a journal in the log's folder (journalWriter.h), with
// the test step that took each row; a log handed over takes its journal with it, and the
// journal is removed once every row of that log is in placed workbooks.
#include "destination.h"
#include "documentProperties.h"
#include "journalWriter.h"
#include "rowTime.h"
#include "savedLog.h"
#include "timeMap.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sourcemeter {

class SmDataLog {
public:
    struct Row {
        std::int64_t timeStamp; // nominal seconds since the log was initialised
        double vcell_mV;
        double icell_mA;
    };

    struct SaveResult {
        enum class Kind { NothingToSave, Saved, Failed };
        Kind kind = Kind::NothingToSave;
        std::string path;                         // the last file written, when saved
        std::vector<workbook::PlacedFile> placed; // every file written, in order
        std::string error;                        // why it failed, when failed
        std::size_t rowsKept = 0;                 // rows still waiting for a save
        std::string journal;                      // when failed: the journal that holds every row of the log, or ""
    };

    // Data rows per workbook: all a sheet holds below its heading row.
    static const std::size_t defaultRowsPerFile;

    // Files go to `directory`; empty means the working directory.
    explicit SmDataLog(std::string directory = {});

    // A new empty log: the file stamp of the local time now, time stamp 0, next row 2. Rows
    // of the log before that were not saved are kept for the next save.
    void excelInit();
    // Logs one sample at the present time stamp, then advances the time stamp by `timeStep`
    // and the row by one. Returns the sample number (1 for the first row, row 2).
    int addRow(double vcell_mV, double icell_mA, int timeStep);
    // Hands the current log over for saving (when it holds a sample) and starts a new one.
    // Quick: the caller may then run saveKept() in another thread.
    void handOver();
    // Writes every kept log; see Saving above.
    SaveResult saveKept();
    // handOver() then saveKept().
    SaveResult excelSave();

    std::string sheetTitle() const;
    std::int64_t timeStamp() const;
    int lineCount() const;
    std::vector<Row> rows() const;
    // The id of the current log (for the journal), see savedLog.h.
    std::uint64_t logId() const;
    // Rows in logs handed over and not yet written.
    std::size_t keptRows() const;

    // Journal hooks: journaling on from now on (the current log included).
    void enableJournal();
    // A test step begins: test case 1..4, step 1.. within it, in plain words.
    void stepStarted(int testCase, int step, const std::string& description);
    // The test ended: "finished", "ended" (output-off sent) or "failed".
    void testEnded(const std::string& how);

    void setPlacedHook(workbook::LogPlacedHook hook);
    // Where the journals (from the next log on) and the workbooks go when the log's folder
    // refuses them; none unless set.
    void setFallback(platform::Fallback fallback);
    // The clock a row's time is read from, once a row, also for the journal's other lines
    // (common::rowTimeNow unless set). Called under the log lock, and by saves in their thread.
    using RowClock = std::function<common::RowTime()>;
    void setRowClock(RowClock clock);
    // Tests: a smaller workbook size to exercise the split.
    void setRowsPerFile(std::size_t rows);

private:
    struct Kept {
        std::uint64_t id = 0;
        std::string stem; // sheetTitle
        std::vector<Row> rows;
        std::size_t savedRows = 0;
        std::string lastFile;
        std::string firstStem; // where the first file was placed, without ".xlsx"
        common::TimeMap times;
        std::string bootId;
        journal::JournalWriter journal;
    };

    void initLocked();
    void keepCurrentLocked();
    // Save lock held: takes the kept logs' journals to the disk.
    void syncKeptJournalsLocked();
    // Writes the rest of one kept log; throws on failure (the log records what got written).
    void writeKept(Kept& log, const std::string& folder, SaveResult& result,
                   std::size_t rowsPerFile, const RowClock& clock);

    mutable std::mutex mutex_; // the log lock: the current log, kept_, the settings
    std::string directory_;
    std::string sheetTitle_;
    std::int64_t timeStamp_ = 0;
    int lineCount_ = 2;
    std::vector<Row> rows_;
    common::TimeMap times_; // of rows_
    std::uint64_t logId_ = 0;
    std::deque<Kept> kept_;
    std::size_t rowsPerFile_ = defaultRowsPerFile;
    workbook::LogPlacedHook placedHook_;
    platform::Fallback fallback_;
    RowClock rowClock_ = common::rowTimeNow;
    bool journaling_ = false;
    int testCase_ = 0; // of the running step, for the journal
    int step_ = 0;
    journal::JournalWriter journal_;

    std::mutex saveMutex_; // the save lock: held while files are written
};

// Places rows [from, end of rows) as SmData workbooks, parts counted from the log's first row:
// the first rowsPerFile rows at stemPath + ".xlsx" (or the free "-2", ... name), the parts
// after it named after the first file (common::logPartStem of the stem it was placed under;
// of `stemPath` when `from` is past the first part: then stemPath is that placed stem). Each
// by common::placeNewFile, so never over an existing file, each with its time
// record from `times` (row i of `rows` is log row i + 1) on boot `bootId` ("" unknown).
// `placed(path, first, end)` follows each file placed. Throws common::PlacementError; parts
// placed stay.
void placeSmDataWorkbooks(const std::string& stemPath, const std::vector<SmDataLog::Row>& rows,
                          const common::TimeMap& times, const std::string& bootId,
                          std::size_t from, std::size_t rowsPerFile,
                          const std::function<void(const std::string&, std::size_t, std::size_t)>& placed);

// The digest of rows [first, end) for the time record (common::RowDigest over each row's time
// stamp, voltage and current): what the file holds, so that a recovery knows a part it placed.
std::string smRowDigest(const std::vector<SmDataLog::Row>& rows, std::size_t first, std::size_t end);

// Places rows [first, end) of a log as one SmData workbook at the first free name of
// stem + ".xlsx" (common::placeNewFile), with the time record of those rows from `times`;
// returns its path. Throws common::PlacementError.
std::string placeSmDataWorkbook(const std::string& stem, const std::vector<SmDataLog::Row>& rows,
                                const common::TimeMap& times, const std::string& bootId,
                                std::size_t first, std::size_t end);

// Writes rows [first, end) as an SmData workbook to `to` (a path, or a placement's
// temporary), with the document properties given; throws workbook::WorkbookError.
void writeSmDataWorkbook(const workbook::Destination& to, const std::vector<SmDataLog::Row>& rows,
                         std::size_t first = 0, std::size_t end = SIZE_MAX,
                         const workbook::DocumentProperties& properties = {});

} // namespace sourcemeter
