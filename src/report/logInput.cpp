#include "logInput.h"

#include "logParts.h"
#include "mcuFrame.h"
#include "timeRecordInput.h"
#include "workbook.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace report {

namespace {

enum class FileKind { Workbook, Journal };

// What a file is, by its first bytes: a zip package (workbook) or a journal header.
FileKind sniff(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw InputError(path + ": cannot open: " + std::strerror(errno));
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw InputError(path + ": is a folder, not a log");
    char head[17] = {};
    in.read(head, 16);
    const std::string start(head, std::size_t(in.gcount()));
    if (start.rfind("PK\x03\x04", 0) == 0)
        return FileKind::Workbook;
    if (start.rfind("varnholt-journal", 0) == 0)
        return FileKind::Journal;
    throw InputError(path + ": neither a workbook (.xlsx) nor a journal");
}

std::string headingOf(const workbook::SheetData& sheet, int column) {
    const workbook::CellValue v = sheet.cell(1, column);
    return v.kind() == workbook::CellValue::Kind::Text ? v.asText() : std::string();
}

double number(const workbook::SheetData& sheet, int row, int column, const std::string& path) {
    const workbook::CellValue v = sheet.cell(row, column);
    if (!v.isNumber())
        throw InputError(path + ": cell " + workbook::columnName(column) + std::to_string(row) +
                         " holds no number");
    return v.asNumber();
}

journal::JournalParser::Contents readJournalOf(const std::string& path) {
    try {
        return journal::readJournal(path);
    } catch (const journal::JournalError& e) {
        throw InputError(path + ": unreadable journal: " + e.what());
    }
}

// SmData heading A1 and McuData heading B1, to tell the kinds apart and name the wrong one.
constexpr const char* smFirstHeading = "Time stamp";
constexpr const char* mcuFirstHeading = "TimeStamp";

// McuData columns read: A, and values 1, 2, 6, 7, 8, 10, 11 in columns value + 2.
constexpr int mcuColumn(int value) { return value + 2; }

// " and 2 parts" for a log in three files.
std::string partsNote(const std::vector<std::string>& parts) {
    if (parts.size() < 2)
        return {};
    return " and " + std::to_string(parts.size() - 1) + (parts.size() > 2 ? " parts" : " part");
}

// A workbook log's clock from its files' time records: the boot clock where every file names
// the same boot, else the wall clock; none (rows at their time stamps or sequence numbers, as
// for workbooks written before time records) when a file has no usable record.
template <typename Log>
void applyTimeRecord(Log& log, const std::vector<std::string>& files, const std::vector<std::int64_t>& rows) {
    RowClocks clocks;
    std::string why;
    if (!readRowClocks(files, rows, &clocks, &why)) {
        log.clockSource = why;
        return;
    }
    log.clockSource = "time record";
    if (!clocks.bootId.empty()) {
        log.timeBase = TimeBase::BootClock;
        log.bootId = clocks.bootId;
        for (std::size_t k = 0; k < log.samples.size(); ++k)
            log.samples[k].time_s = clocks.boot_s[k];
        log.wallClock_s = std::move(clocks.wall_s);
    } else {
        log.timeBase = TimeBase::WallClock;
        for (std::size_t k = 0; k < log.samples.size(); ++k)
            log.samples[k].time_s = clocks.wall_s[k];
    }
}

} // namespace

McuSample mcuSampleFromWords(double time_s, const std::array<std::int16_t, 32>& w) {
    McuSample s{};
    s.time_s = time_s;
    s.vcell_mV = w[1];
    s.icell_mA = w[2];
    s.counter = w[0];
    for (int f = 0; f < socFigureCount; ++f) {
        s.soc_pct[std::size_t(f)] = w[std::size_t(socFigureIndex(SocFigure(f)))] / 10.0;
        s.fullCapacity_mAh[std::size_t(f)] = w[std::size_t(fullCapacityIndex(SocFigure(f)))];
    }
    return s;
}

namespace {

// A version 2 journal's rows carry the boot clock of the boot its header names: the report's
// best clock. Version 1 journals (and rows without it) have the wall clock only.
template <typename Row>
bool onBootClock(const journal::JournalParser::Contents& j, const std::vector<Row>& rows) {
    if (j.version < 2 || j.bootId.empty())
        return false;
    for (const Row& r : rows)
        if (r.boottime_ms < 0)
            return false;
    return true;
}

template <typename Log, typename Row>
void setJournalClock(Log& log, const journal::JournalParser::Contents& j, const std::vector<Row>& rows) {
    log.clockSource = "journal";
    if (onBootClock(j, rows)) {
        log.timeBase = TimeBase::BootClock;
        log.bootId = j.bootId;
        log.wallClock_s.reserve(rows.size());
        for (const Row& r : rows)
            log.wallClock_s.push_back(double(r.wallClock_ms) / 1000.0);
    } else {
        log.timeBase = TimeBase::WallClock;
    }
}

template <typename Row>
double journalTime(const Row& r, TimeBase base) {
    return double(base == TimeBase::BootClock ? r.boottime_ms : r.wallClock_ms) / 1000.0;
}

} // namespace

SmLog smLogFromJournal(const journal::JournalParser::Contents& j, std::string source) {
    if (j.kind != journal::Kind::SmData)
        throw InputError(source + ": a McuData journal, not an SmData log");
    SmLog log;
    setJournalClock(log, j, j.smRows);
    log.source = std::move(source);
    log.samples.reserve(j.smRows.size());
    for (const journal::SmRow& r : j.smRows)
        log.samples.push_back({journalTime(r, log.timeBase), r.vcell_mV, r.icell_mA});
    return log;
}

McuLog mcuLogFromJournal(const journal::JournalParser::Contents& j, std::string source) {
    if (j.kind != journal::Kind::McuData)
        throw InputError(source + ": an SmData journal, not a McuData log");
    McuLog log;
    setJournalClock(log, j, j.mcuRows);
    log.source = std::move(source);
    log.samples.reserve(j.mcuRows.size());
    for (const journal::McuRow& r : j.mcuRows)
        log.samples.push_back(mcuSampleFromWords(journalTime(r, log.timeBase), r.words));
    return log;
}

SmLog readSmLog(const std::string& path) {
    if (sniff(path) == FileKind::Journal)
        return smLogFromJournal(readJournalOf(path), path + " (journal)");
    const std::vector<std::string> parts = common::logFiles(path);
    SmLog log;
    log.timeBase = TimeBase::Nominal;
    log.source = parts.front() + partsNote(parts);
    std::vector<std::int64_t> rowsInFile;
    for (const std::string& file : parts) {
        if (file != path)
            sniff(file);
        workbook::SheetData sheet;
        try {
            sheet = workbook::readSheet(file, "Sheet", {1, 2, 3});
        } catch (const workbook::WorkbookError& e) {
            throw InputError(file + ": unreadable workbook: " + e.what());
        }
        const std::string a1 = headingOf(sheet, 1);
        if (a1 == mcuFirstHeading)
            throw InputError(file + ": a McuData log, not an SmData log");
        if (a1 != smFirstHeading || headingOf(sheet, 2) != "VCELL(mV)" || headingOf(sheet, 3) != "ICELL(mA)")
            throw InputError(file + ": not an SmData log (its headings are not \"Time stamp\", \"VCELL(mV)\", "
                                    "\"ICELL(mA)\")");
        log.samples.reserve(log.samples.size() + std::size_t(std::max(0, sheet.lastRow() - 1)));
        for (int row = 2; row <= sheet.lastRow(); ++row)
            log.samples.push_back(
                {number(sheet, row, 1, file), number(sheet, row, 2, file), number(sheet, row, 3, file)});
        rowsInFile.push_back(std::max(0, sheet.lastRow() - 1));
    }
    applyTimeRecord(log, parts, rowsInFile);
    return log;
}

McuLog readMcuLog(const std::string& path) {
    if (sniff(path) == FileKind::Journal)
        return mcuLogFromJournal(readJournalOf(path), path + " (journal)");
    const std::vector<std::string> parts = common::logFiles(path);
    McuLog log;
    log.timeBase = TimeBase::Nominal;
    log.source = parts.front() + partsNote(parts);
    std::vector<std::int64_t> rowsInFile;
    const std::vector<int> columns = {1, mcuColumn(0), mcuColumn(1), mcuColumn(2), mcuColumn(6), mcuColumn(7),
                                      mcuColumn(8), mcuColumn(10), mcuColumn(11)};
    for (const std::string& file : parts) {
        if (file != path)
            sniff(file);
        workbook::SheetData sheet;
        try {
            sheet = workbook::readSheet(file, "Sheet", columns);
        } catch (const workbook::WorkbookError& e) {
            throw InputError(file + ": unreadable workbook: " + e.what());
        }
        if (headingOf(sheet, 1) == smFirstHeading)
            throw InputError(file + ": an SmData log, not a McuData log");
        for (int column : columns)
            if (column > 1 && headingOf(sheet, column) != mcu::valueNames[std::size_t(column - 2)])
                throw InputError(file + ": not a McuData log (heading " + workbook::columnName(column) +
                                 "1 is not \"" + mcu::valueNames[std::size_t(column - 2)] + "\")");
        if (headingOf(sheet, 1) != mcuFirstHeading)
            throw InputError(file + ": not a McuData log (heading A1 is not \"TimeStamp\")");
        rowsInFile.push_back(std::max(0, sheet.lastRow() - 1));
        for (int row = 2; row <= sheet.lastRow(); ++row) {
            McuSample s{};
            s.time_s = number(sheet, row, 1, file);
            const double counter = number(sheet, row, mcuColumn(0), file);
            s.counter = counter >= 0 && counter < mcuCounterModulus && counter == std::floor(counter) ? int(counter) : -1;
            s.vcell_mV = number(sheet, row, mcuColumn(1), file);
            s.icell_mA = number(sheet, row, mcuColumn(2), file);
            for (int f = 0; f < socFigureCount; ++f) {
                s.soc_pct[std::size_t(f)] = number(sheet, row, mcuColumn(socFigureIndex(SocFigure(f))), file);
                s.fullCapacity_mAh[std::size_t(f)] =
                    number(sheet, row, mcuColumn(fullCapacityIndex(SocFigure(f))), file);
            }
            log.samples.push_back(s);
        }
    }
    applyTimeRecord(log, parts, rowsInFile);
    return log;
}

} // namespace report
