#include "mcuDataLog.h"

#include "logParts.h"
#include "mcuDataColumns.h"
#include "mcuLogFile.h"
#include "pathName.h"
#include "workbook.h"
#include "xlsxLimits.h"

#include <algorithm>

namespace mcu {

const std::size_t McuDataLog::defaultRowsPerFile =
    std::min({std::size_t(workbook::limits::maxRows - 1),
              std::size_t(workbook::limits::maxCells / (frameWords + 1)) - 1,
              std::size_t((workbook::limits::maxSheetBytes - 64 * 1024) / maxSheetRowBytes)});

McuDataLog::McuDataLog(std::string stamp) {
    excelInit(stamp);
}

void McuDataLog::excelInit(const std::string& stamp) {
    sheetTitle_ = stamp + "-McuData";
    blocks_.clear();
    rows_ = 0;
    savedRows_ = 0;
    firstStem_.clear();
    bootId_ = common::bootId();
    times_ = common::TimeMap();
    journal_.discard(); // the rows are dropped by design, their journal with them
}

void McuDataLog::journalInto(const std::string& folder,
                             std::shared_ptr<journal::JournalSyncer> syncer,
                             const platform::Fallback& fallback) {
    journal_.setFallback(fallback);
    journal_.start(folder, journal::Kind::McuData, sheetTitle_, bootId_);
    if (syncer)
        journal_.setSyncer(std::move(syncer));
}

void McuDataLog::append(const FrameWords& frame) {
    append(frame, rowClock_());
}

void McuDataLog::append(const FrameWords& frame, const common::RowTime& time) {
    const std::size_t inBlock = rows_ % blockRows;
    if (inBlock == 0)
        blocks_.push_back(std::make_unique<Block>());
    (*blocks_.back())[inBlock] = frame;
    ++rows_;
    times_.add(std::int64_t(rows_), time);
    // A file's first and last row keep their exact times.
    if ((rows_ - 1) % rowsPerFile_ == 0 || rows_ % rowsPerFile_ == 0)
        times_.pinLast();
    journal_.mcuRow(time, frame);
}

const FrameWords& McuDataLog::row(std::size_t index) const {
    return (*blocks_[index / blockRows])[index % blockRows];
}

std::size_t McuDataLog::memoryBytes() const {
    return blocks_.size() * sizeof(Block) + blocks_.capacity() * sizeof(blocks_[0]);
}

std::string logHeading(int column) {
    return column == sequenceColumn ? std::string(sequenceHeading)
                                    : std::string(valueNames[std::size_t(column - columnOf(0))]);
}

std::string McuDataLog::writePart(const std::string& folder, std::size_t part) const {
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    std::string stem = part == 0 ? prefix + sheetTitle_ : common::logPartStem(firstStem_, int(part + 1));
    // A part that goes to another folder than the first file (the fallback folder) keeps the
    // first file's name.
    if (part > 0 && common::folderOf(firstStem_) != common::folderOf(prefix + "x"))
        stem = prefix + common::baseName(stem);
    const std::size_t first = part * rowsPerFile_;
    return writeMcuLogFile(stem, *this, first, std::min(rows_, first + rowsPerFile_));
}

std::vector<std::string> McuDataLog::save(const std::string& folder,
                                          std::vector<workbook::PlacedFile>* placed) {
    std::vector<std::string> written;
    while (savedRows_ < rows_) {
        const std::size_t part = savedRows_ / rowsPerFile_;
        written.push_back(writePart(folder, part));
        if (part == 0)
            firstStem_ = common::logPartOf(written.back()).logStem;
        const std::size_t first = part * rowsPerFile_;
        savedRows_ = std::min(rows_, (part + 1) * rowsPerFile_);
        if (placed)
            placed->push_back({written.back(), std::int64_t(first + 1), std::int64_t(savedRows_ - first)});
        journal_.placed(rowClock_(), std::int64_t(savedRows_), written.back());
    }
    return written;
}

bool McuDataLog::syncJournal() {
    return fullySaved() || journal_.flush();
}

} // namespace mcu
