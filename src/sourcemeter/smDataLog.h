#pragma once
// The SmData log: every sample of one source-meter test (time stamp, cell voltage, cell
// current), held compactly in memory while the test runs and written as one workbook when it
// ends. Qt-free. One lock (the log lock) serialises every row, save and initialisation, since
// the window close saves from the GUI thread while the worker may still take a sample.
#include "journalWriter.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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
        std::string path;  // the file written, when saved
        std::string error; // why it failed, when failed
    };

    // Files go to `directory`; empty means the working directory.
    explicit SmDataLog(std::string directory = {});

    // A new empty log: the file stamp of the local time now, time stamp 0, next row 2.
    void excelInit();
    // Logs one sample at the present time stamp, then advances the time stamp by `timeStep`
    // and the row by one. Returns the sample number (1 for the first row, row 2).
    int addRow(double vcell_mV, double icell_mA, int timeStep);
    // Writes the log if it holds a sample, under `sheetTitle` + ".xlsx", or with "-2", "-3",
    // ... before ".xlsx" when that name is taken: an existing file is never replaced. Then
    // initialises a new log; after a failed write the rows stay for a later attempt.
    SaveResult excelSave();

    // Journal hooks (see journalWriter.h): once enabled, every log keeps a journal in the
    // log's folder, with the test step that took each row, removed when the log is saved.
    void enableJournal();
    // A test step begins: test case 1..4, step 1.. within it, in plain words.
    void stepStarted(int testCase, int step, const std::string& description);
    // The test ended: "finished", "ended" (output-off sent) or "failed".
    void testEnded(const std::string& how);

    std::string sheetTitle() const;
    std::int64_t timeStamp() const;
    int lineCount() const;
    std::vector<Row> rows() const;

private:
    void initLocked();

    mutable std::mutex mutex_; // the log lock
    std::string directory_;
    std::string sheetTitle_;
    std::int64_t timeStamp_ = 0;
    int lineCount_ = 2;
    std::vector<Row> rows_;
    bool journaling_ = false;
    int testCase_ = 0; // of the running step, for the journal
    int step_ = 0;
    journal::JournalWriter journal_;
};

// Writes rows as an SmData workbook at `path` (replacing it); throws workbook::WorkbookError.
void writeSmDataWorkbook(const std::string& path, const std::vector<SmDataLog::Row>& rows);
