#pragma once
// The McuData log: every received frame as one row, held in memory while the link is open
// and written in one go when it closes. Rows are kept as the 32 raw words (64 bytes a frame,
// in blocks); the scaling of the percentage columns is applied when the file is written.
//
// File: file stamp + "-McuData.xlsx" in the output folder, one sheet "Sheet", 33 headings in
// row 1, then per frame its sequence number in column A and values 0..31 in B..AG (integers,
// doubles in the scaled columns). An existing file is never replaced: the name gets "-2",
// "-3", ... before ".xlsx". A log longer than one file takes goes on in further files named
// after the first (common::logPartStem: "<first>-part2.xlsx", "-part3", ...), whose sequence
// numbers continue. A file takes
// as many rows as the program's own workbook reader accepts back (for the replay and the
// conversions), which is fewer than the sheet's row limit.
//
// Time. Each row's time (its row clock, read once) goes to the journal and to the log's time
// map; every file carries its slice of the map as its time record (timeRecord.h), with the
// frame period measured while logging it. The first and last row of each file are pinned in the
// map, so a file's ends keep their exact times.
//
// Not thread-safe: McuLogStore guards it.
#include "journalWriter.h"
#include "mcuFrame.h"
#include "rowTime.h"
#include "savedLog.h"
#include "timeMap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mcu {

class McuDataLog {
public:
    // Data rows per file: what the workbook reader takes back (its cell count and sheet size
    // limits, for rows of the largest size), and never more than the sheet's row limit.
    // About 443,000 rows with the present limits: an hour at 100 frames/s fits in one file.
    static const std::size_t defaultRowsPerFile;

    // A fresh log with the given file stamp ("%Y-%m-%d-%H-%M").
    explicit McuDataLog(std::string stamp = "");
    McuDataLog(McuDataLog&&) noexcept = default;
    McuDataLog& operator=(McuDataLog&&) noexcept = default;

    // The clock a row's time is read from, once a row (common::rowTimeNow unless set).
    using RowClock = std::function<common::RowTime()>;

    // `excelInit`: drops every row and takes the stamp.
    void excelInit(const std::string& stamp);
    // A row taken now, by the row clock.
    void append(const FrameWords& frame);
    // A row taken at `time` (a recovered journal's row).
    void append(const FrameWords& frame, const common::RowTime& time);
    // Tests: the row clock (also the time of the journal's W lines). Kept by excelInit.
    void setRowClock(RowClock clock) { rowClock_ = std::move(clock); }
    // The boot whose clock the row times are on ("" unknown); this boot's unless set (a
    // recovered journal's). Before the first row.
    void setBootId(std::string id) { bootId_ = std::move(id); }
    const std::string& bootId() const { return bootId_; }
    const common::TimeMap& times() const { return times_; }
    // Keeps the last row's time exact in the map: a file of a recovered log ends there.
    void pinLastTime() { times_.pinLast(); }
    // Journal hook: from now on every row of this log goes to a journal in `folder` as well,
    // removed once save() has placed every row (see journalWriter.h). Tests may give the
    // journal a syncer of their own (JournalWriter::setSyncer).
    // With a fallback the journal goes to the fallback folder when `folder` refuses it.
    void journalInto(const std::string& folder,
                     std::shared_ptr<journal::JournalSyncer> syncer = nullptr,
                     const platform::Fallback& fallback = {});

    // The file name without ".xlsx": stamp + "-McuData".
    const std::string& sheetTitle() const { return sheetTitle_; }
    // The row that the next frame goes to; 2 in a fresh log.
    std::int64_t lineCount() const { return 2 + std::int64_t(rows_); }
    std::size_t rowCount() const { return rows_; }
    const FrameWords& row(std::size_t index) const;
    // Bytes held for the rows.
    std::size_t memoryBytes() const;

    // Writes the rows not yet written into `folder` ("" for the working directory), one file
    // per rowsPerFile rows; returns the paths written. A later part goes to the folder given
    // then, still named after the first file. Throws workbook::WorkbookError; files
    // finished before the failure stay written and are not written again by a later call.
    // Each file written is also added to `placed` with the rows it holds, when given.
    std::vector<std::string> save(const std::string& folder,
                                  std::vector<workbook::PlacedFile>* placed = nullptr);
    // Takes the rows' journal lines to the disk now (fdatasync), in the caller's thread; true
    // when every row is on the disk then, in the journal or in placed files. Not under a lock
    // that row takers wait for: it waits for the disk.
    bool syncJournal();
    // The path of the rows' journal; empty without one (or before its first row).
    std::string journalPath() const { return journal_.path(); }
    // Rows that reached a file.
    std::size_t savedRows() const { return savedRows_; }
    bool fullySaved() const { return savedRows_ == rows_; }

    // Tests: a smaller file size to exercise the split (before the first row).
    void setRowsPerFile(std::size_t rows) { rowsPerFile_ = rows; }

private:
    static constexpr std::size_t blockRows = 4096;
    using Block = std::array<FrameWords, blockRows>;

    std::string writePart(const std::string& folder, std::size_t part) const;

    std::string sheetTitle_;
    // The stem the parts are named after: where the first file was placed (with its folder),
    // empty until then.
    std::string firstStem_;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::size_t rows_ = 0;
    std::size_t savedRows_ = 0;
    std::size_t rowsPerFile_ = defaultRowsPerFile;
    RowClock rowClock_ = common::rowTimeNow;
    std::string bootId_;
    common::TimeMap times_;
    journal::JournalWriter journal_;
};

// The 33 headings of row 1: "TimeStamp", then the value names.
std::string logHeading(int column);

} // namespace mcu
