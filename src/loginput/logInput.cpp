#include "logInput.h"

#include "atOnce.h"
#include "logParts.h"
#include "mcuDataColumns.h"
#include "smDataColumns.h"
#include "timeRecordInput.h"
#include "workbook.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace loginput {

using report::McuLog;
using report::McuSample;
using report::SmLog;
using report::SocFigure;
using report::TimeBase;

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

// The frame words the report takes from a McuData row, and their columns.
constexpr std::array<std::size_t, 8> mcuWordsRead = {mcu::word::counter,    mcu::word::vcell,      mcu::word::icell,
                                                     mcu::word::nomSoc,     mcu::word::cusSoc,     mcu::word::smoothSoc,
                                                     mcu::word::nomFullCap, mcu::word::cusFullCap};

// Columns read from every workbook: those of McuData, which hold SmData's three as well, so
// that one read of a file both tells its kind and gives its rows.
const std::vector<int>& columnsRead() {
    static const std::vector<int> columns = [] {
        std::vector<int> c = {mcu::sequenceColumn};
        for (std::size_t w : mcuWordsRead)
            c.push_back(mcu::columnOf(w));
        std::sort(c.begin(), c.end());
        return c;
    }();
    return columns;
}

std::size_t socWord(SocFigure f) { return std::size_t(report::socFigureIndex(f)); }
std::size_t fullCapacityWord(SocFigure f) { return std::size_t(report::fullCapacityIndex(f)); }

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

void takeSmRows(const workbook::SheetData& sheet, const std::string& file, SmLog& log) {
    log.samples.reserve(log.samples.size() + std::size_t(std::max(0, sheet.lastRow() - 1)));
    for (int row = 2; row <= sheet.lastRow(); ++row)
        log.samples.push_back({number(sheet, row, common::smStampColumn, file),
                               number(sheet, row, common::smVcellColumn, file),
                               number(sheet, row, common::smIcellColumn, file)});
}

void takeMcuRows(const workbook::SheetData& sheet, const std::string& file, McuLog& log) {
    log.samples.reserve(log.samples.size() + std::size_t(std::max(0, sheet.lastRow() - 1)));
    const auto at = [&](int row, std::size_t w) { return number(sheet, row, mcu::columnOf(w), file); };
    for (int row = 2; row <= sheet.lastRow(); ++row) {
        McuSample s{};
        s.time_s = number(sheet, row, mcu::sequenceColumn, file);
        const double counter = at(row, mcu::word::counter);
        s.counter = counter >= 0 && counter < mcu::counterModulus && counter == std::floor(counter) ? int(counter) : -1;
        s.vcell_mV = at(row, mcu::word::vcell);
        s.icell_mA = at(row, mcu::word::icell);
        for (int f = 0; f < report::socFigureCount; ++f) {
            s.soc_pct[std::size_t(f)] = at(row, socWord(SocFigure(f)));
            s.fullCapacity_mAh[std::size_t(f)] = at(row, fullCapacityWord(SocFigure(f)));
        }
        log.samples.push_back(s);
    }
}

// One file of a log: its kind by its headings and its rows, taken on the thread that read it
// so that each sheet is dropped as soon as its rows are out.
FinishedLog readWorkbookFile(const std::string& file, bool check) {
    if (check)
        sniff(file);
    workbook::SheetData sheet;
    try {
        sheet = workbook::readSheet(file, mcu::mcuDataSheet, columnsRead());
    } catch (const workbook::WorkbookError& e) {
        throw InputError(file + ": unreadable workbook: " + e.what());
    }
    FinishedLog out;
    std::string why;
    if (!kindOfHeadings(sheet, &out.kind, &why))
        throw InputError(file + ": " + why);
    if (out.kind == LogKind::SmData)
        takeSmRows(sheet, file, out.sm);
    else
        takeMcuRows(sheet, file, out.mcu);
    return out;
}

template <typename Sample>
void append(std::vector<Sample>& to, std::vector<Sample>& from) {
    to.insert(to.end(), from.begin(), from.end());
    from = {};
}

FinishedLog readWorkbookLog(const std::string& path) {
    const std::vector<std::string> parts = common::logFiles(path);
    // A log's files are read at once: each one's reading is bound by its inflating.
    std::vector<FinishedLog> files(parts.size());
    std::vector<std::function<void()>> reads;
    for (std::size_t f = 0; f < parts.size(); ++f)
        reads.push_back([&, f] { files[f] = readWorkbookFile(parts[f], parts[f] != path); });
    common::runAtOnce(reads);
    FinishedLog out;
    out.kind = files.front().kind;
    std::size_t total = 0;
    for (const FinishedLog& file : files)
        total += file.sm.samples.size() + file.mcu.samples.size();
    (out.kind == LogKind::SmData ? out.sm.samples.reserve(total) : out.mcu.samples.reserve(total));
    std::vector<std::int64_t> rowsInFile;
    for (std::size_t f = 0; f < parts.size(); ++f) {
        FinishedLog& file = files[f];
        if (file.kind != out.kind)
            throw InputError(parts[f] + ": a part of the " + kindName(out.kind) + " log " + parts.front() +
                             " holds " + kindName(file.kind) + " headings");
        const bool sm = file.kind == LogKind::SmData;
        rowsInFile.push_back(std::int64_t(sm ? file.sm.samples.size() : file.mcu.samples.size()));
        if (sm)
            append(out.sm.samples, file.sm.samples);
        else
            append(out.mcu.samples, file.mcu.samples);
        file = FinishedLog{};
    }
    const std::string source = parts.front() + partsNote(parts);
    if (out.kind == LogKind::SmData) {
        out.sm.timeBase = TimeBase::Nominal;
        out.sm.source = source;
        applyTimeRecord(out.sm, parts, rowsInFile);
    } else {
        out.mcu.timeBase = TimeBase::Nominal;
        out.mcu.source = source;
        applyTimeRecord(out.mcu, parts, rowsInFile);
        const std::string placed = placeFrames(out.mcu);
        if (!placed.empty())
            out.mcu.source += " (" + placed + ")";
    }
    return out;
}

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

const char* kindName(LogKind kind) { return kind == LogKind::SmData ? "SmData" : "McuData"; }

bool kindOfHeadings(const workbook::SheetData& sheet, LogKind* kind, std::string* why) {
    bool sm = true;
    for (int c = 1; c <= common::smDataColumns; ++c)
        sm = sm && headingOf(sheet, c) == common::smDataHeadings[std::size_t(c - 1)];
    if (sm) {
        *kind = LogKind::SmData;
        return true;
    }
    std::string mcuWrong;
    if (headingOf(sheet, mcu::sequenceColumn) != mcu::sequenceHeading)
        mcuWrong = "A1 is not \"" + std::string(mcu::sequenceHeading) + "\"";
    for (std::size_t w : mcuWordsRead)
        if (mcuWrong.empty() && headingOf(sheet, mcu::columnOf(w)) != mcu::valueNames[w])
            mcuWrong = workbook::columnName(mcu::columnOf(w)) + "1 is not \"" + mcu::valueNames[w] + "\"";
    if (mcuWrong.empty()) {
        *kind = LogKind::McuData;
        return true;
    }
    *why = "neither an SmData log (its headings are not \"Time stamp\", \"VCELL(mV)\", \"ICELL(mA)\") nor a "
           "McuData log (heading " +
           mcuWrong + ")";
    return false;
}

McuSample mcuSampleFromWords(double time_s, const std::array<std::int16_t, 32>& w) {
    McuSample s{};
    s.time_s = time_s;
    s.vcell_mV = w[mcu::word::vcell];
    s.icell_mA = w[mcu::word::icell];
    s.counter = w[mcu::word::counter];
    for (int f = 0; f < report::socFigureCount; ++f) {
        s.soc_pct[std::size_t(f)] = w[socWord(SocFigure(f))] / 10.0;
        s.fullCapacity_mAh[std::size_t(f)] = w[fullCapacityWord(SocFigure(f))];
    }
    return s;
}

namespace {

// A log of `kind` from a journal's rows, each made a sample by `sample(row, time_s)`.
template <typename Log, typename Row, typename MakeSample>
Log logFromJournal(const journal::JournalParser::Contents& j, journal::Kind kind, const std::vector<Row>& rows,
                   std::string source, const MakeSample& sample) {
    if (j.kind != kind)
        throw InputError(source + (kind == journal::Kind::SmData ? ": a McuData journal, not an SmData log"
                                                                 : ": an SmData journal, not a McuData log"));
    Log log;
    setJournalClock(log, j, rows);
    log.source = std::move(source);
    log.samples.reserve(rows.size());
    for (const Row& r : rows)
        log.samples.push_back(sample(r, journalTime(r, log.timeBase)));
    return log;
}

} // namespace

SmLog smLogFromJournal(const journal::JournalParser::Contents& j, std::string source) {
    return logFromJournal<SmLog>(j, journal::Kind::SmData, j.smRows, std::move(source),
                                 [](const journal::SmRow& r, double t) {
                                     return report::SmSample{t, r.vcell_mV, r.icell_mA};
                                 });
}

McuLog mcuLogFromJournal(const journal::JournalParser::Contents& j, std::string source) {
    McuLog log = logFromJournal<McuLog>(j, journal::Kind::McuData, j.mcuRows, std::move(source),
                                        [](const journal::McuRow& r, double t) { return mcuSampleFromWords(t, r.words); });
    const std::string placed = placeFrames(log);
    if (!placed.empty())
        log.source += " (" + placed + ")";
    return log;
}

std::optional<journal::JournalParser::Contents> journalOf(const std::string& path) {
    if (sniff(path) == FileKind::Workbook)
        return std::nullopt;
    return readJournalOf(path);
}

FinishedLog readLog(const std::string& path) {
    if (sniff(path) == FileKind::Workbook)
        return readWorkbookLog(path);
    const journal::JournalParser::Contents j = readJournalOf(path);
    FinishedLog out;
    if (j.kind == journal::Kind::SmData) {
        out.kind = LogKind::SmData;
        out.sm = smLogFromJournal(j, path + " (journal)");
    } else {
        out.kind = LogKind::McuData;
        out.mcu = mcuLogFromJournal(j, path + " (journal)");
    }
    return out;
}

namespace {

// The log of `path`, refused when it is not of the kind asked for.
FinishedLog readLogOfKind(const std::string& path, LogKind asked) {
    FinishedLog log = readLog(path);
    if (log.kind != asked) {
        const bool sm = asked == LogKind::SmData;
        const std::string what = sniff(path) == FileKind::Journal ? " journal" : " log";
        throw InputError(path + (sm ? ": a McuData" : ": an SmData") + what + (sm ? ", not an SmData log" : ", not a McuData log"));
    }
    return log;
}

} // namespace

SmLog readSmLog(const std::string& path) { return std::move(readLogOfKind(path, LogKind::SmData).sm); }

McuLog readMcuLog(const std::string& path) { return std::move(readLogOfKind(path, LogKind::McuData).mcu); }

} // namespace loginput
