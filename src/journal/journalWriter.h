#pragma once
// Writing a journal: what a log (McuData or SmData) keeps beside its future workbook while it
// runs, one line per row as it is taken (format in journalParser.h). Lines are buffered in
// memory and taken to the disk by the syncer thread within about half a second (fdatasync),
// so appends cost a formatted line and a short lock, never a wait for the disk.
//
// The file is created by the syncer after the first record, in the log's folder, named after
// the log's workbook stem: <stem>.journal, or <stem>-2.journal, ... when taken; it gets its name
// only once its header is on the disk, and is held under an exclusive lock from before that
// until it is closed, which marks it live. A folder that refuses it is tried again at every
// sync, the rows meanwhile kept for it (journalSyncer.h). placed() records that the rows are in
// placed workbooks and removes the file once they all are; a writer that is dropped or
// restarted before that leaves its file behind for the recovery at the next start.
//
// Times come from the caller: the log reads its row clock once a row and gives the same time
// to the journal line and to its time record, so the two never disagree.
//
// Owned by its log and called under the log's own lock: not thread-safe by itself.
// The one description of this format: docs/file-formats.md, "Journals".
#include "fallbackFolder.h"
#include "journalParser.h"
#include "rowTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace journal {

class JournalFile;
class JournalSyncer;

// A journal's id: 32 hex digits from the kernel's randomness, new for each journal.
std::string newJournalId();

// The version that JournalWriter writes.
constexpr int journalVersion = 3;

class JournalWriter {
public:
    JournalWriter();
    ~JournalWriter();
    JournalWriter(JournalWriter&&) noexcept;
    JournalWriter& operator=(JournalWriter&&) noexcept;

    // Starts journaling a fresh log into `folder` ("" for the working directory) under the
    // workbook stem `stem`, on the boot clock of boot `bootId` ("" when unknown, "-" in the
    // header); the file is created by the first record. A journal still open is discarded with
    // its log's rows.
    // `journalId`: new for each log (tests give one, to know the bytes).
    void start(const std::string& folder, Kind kind, const std::string& stem,
               const std::string& bootId = common::bootId(),
               const std::string& journalId = newJournalId());
    // Closes the journal, leaving the file for the recovery (the program ends unsaved).
    void stop();
    // Closes and removes the journal: its log drops its rows by design (a new Connect or
    // test start), so they are not to be recovered either.
    void discard();
    bool started() const { return started_; }

    void mcuRow(const common::RowTime& time, const std::array<std::int16_t, 32>& words);
    void stepStart(const common::RowTime& time, int testCase, int step, const std::string& description);
    void smRow(const common::RowTime& time, int testCase, int step, std::int64_t timeStamp_s,
               double vcell_mV, double icell_mA);
    // The first end of a test only; later ones (the test phase winding up after End test)
    // are not written.
    void testEnd(const common::RowTime& time, const std::string& how);
    // Rows 1..rows are in placed workbooks, the last of them `file` (its name is taken
    // without folder). Written through to the disk at once; when every row is covered the
    // journal is removed and the writer stops, also when the line could not be written
    // anywhere (removing needs no space, and the workbooks hold every row). Throws nothing:
    // false when the line is not on a disk while rows remain uncovered (reported through
    // reportFailure; a crash now would have the recovery write the placed rows again).
    bool placed(const common::RowTime& time, std::int64_t rows, const std::string& file);

    // The journal's path, empty before its first record; rows written so far.
    std::string path() const;
    std::int64_t rows() const { return rows_; }
    // Takes the buffered lines to the disk now (fdatasync), in the caller's thread: a save
    // does so before it says "saved". True when every line so far is on the disk; false when
    // there is no journal to take them (none started, or it could not be created) or the disk
    // refused (the lines are kept for the next try).
    bool flush();
    // The file's write and sync counts (benchmarks).
    std::uint64_t writes() const;
    std::uint64_t syncs() const;

    // Where the file goes when its folder refuses it (platform::Fallback; none unless set).
    // Kept by start(); before the first record.
    void setFallback(platform::Fallback fallback) { fallback_ = std::move(fallback); }

    // Tests: a syncer of their own (before the first record).
    void setSyncer(std::shared_ptr<JournalSyncer> syncer) { syncer_ = std::move(syncer); }
    // Tests: a failing disk under the file (JournalFile::setFaults), before the first record.
    void setFaults(std::function<int(const std::string&)> write,
                   std::function<int(const std::string&)> sync) {
        faults_ = {std::move(write), std::move(sync)};
    }

private:
    void appendLine(const std::string& line);

    bool started_ = false;
    bool ended_ = false;
    Kind kind_ = Kind::McuData;
    std::string folder_;
    std::string stem_;
    std::string bootId_;
    std::string journalId_; // new for each log: a line of another journal fails its checksum
    std::int64_t records_ = 0; // lines after the header so far
    std::int64_t rows_ = 0;
    std::shared_ptr<JournalSyncer> syncer_;
    platform::Fallback fallback_;
    struct Faults {
        std::function<int(const std::string&)> write, sync;
    } faults_;
    std::shared_ptr<JournalFile> file_;
};

// The text of a double in journal lines: the shortest that reads back the same.
std::string numberText(double value);
// The header line of a journal that JournalWriter writes.
std::string headerLine(Kind kind, const std::string& stem, const std::string& bootId,
                       const std::string& journalId = newJournalId());
// The W line in journal format `version` (1, 2 or 3): rows 1..rows are in placed workbooks, the
// last of them `file` ("-" for none). Version 1 lines carry the wall clock only; version 3 lines
// their record number `record` and a checksum over the journal's id `journalId`.
std::string placedLine(int version, const common::RowTime& time, std::int64_t rows,
                       const std::string& file, const std::string& journalId = {},
                       std::int64_t record = 0);

// Where a journal's failures go (cannot be created, written, synced or removed), each told
// once until that journal works again: the program sets its logging category here. Any
// thread. Unset, a failure is kept only in the journal's own lastError().
void setFailureReporter(std::function<void(const std::string&)> report);
void reportFailure(const std::string& text);

// Whether `path` belongs to a journal open in this process.
bool isLiveJournal(const std::string& path);
// The register behind it: markLive is false when the path is already live.
bool markLive(const std::string& path);
void unmarkLive(const std::string& path);

} // namespace journal
