#include "workbookLogs.h"

#include "atOnce.h"
#include "logParts.h"
#include "workbook.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <filesystem>
#include <regex>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace viewer {
namespace {

bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The log's start: the stamp in its first file's name, or else the first file's modification
// time less the log's length (a log is written when it ends).
double startTime_ms(const std::string& firstFile, double length_s) {
    double t;
    if (stampTime(fs::path(firstFile).filename().string(), &t))
        return t;
    struct stat st;
    if (::stat(firstFile.c_str(), &st) == 0)
        return double(st.st_mtime) * 1000.0 - length_s * 1000.0;
    return 0;
}

double numberAt(const workbook::SheetData& sheet, int row, int column, const std::string& file) {
    const workbook::CellValue v = sheet.cell(row, column);
    if (!v.isNumber())
        throw LogError(file + ": cell " + workbook::columnName(column) + std::to_string(row) +
                       " holds no number");
    return v.asNumber();
}

void checkHeadings(const workbook::SheetData& sheet,
                   const std::vector<std::pair<int, const char*>>& headings,
                   const std::string& file, const char* kind) {
    for (const auto& [column, text] : headings) {
        const workbook::CellValue v = sheet.cell(1, column);
        if (v.kind() != workbook::CellValue::Kind::Text || v.asText() != text)
            throw LogError(file + " is not " + kind + " log: cell " + workbook::columnName(column) +
                           "1 does not hold \"" + text + "\"");
    }
}

workbook::SheetData read(const std::string& file, const std::vector<int>& columns) {
    try {
        return workbook::readSheet(file, "Sheet", columns);
    } catch (const std::exception& e) {
        throw LogError("cannot read " + file + ": " + e.what());
    }
}

// Columns of an SmData log; of a McuData log: A the sequence number, C VCELL, D ICELL,
// H NomSOC, I CusSOC, J SmoothSOC.
const std::vector<int> smColumns = {1, 2, 3};
const std::vector<int> mcuColumns = {1, 3, 4, 8, 9, 10};

// One file's rows as the recording takes them: column A as written (seconds or sequence
// numbers) and the plotted columns, in the file's order.
struct FileRows {
    std::vector<double> a;
    std::array<std::vector<double>, 5> values;
};

// One log's files and their rows, read before the recording takes them.
struct LogRows {
    Source source = Source::Sm;
    std::vector<std::string> files;
    std::vector<FileRows> rows;
};

// A file's sheet, checked and turned into rows on the thread that read it, so that the
// files' conversions run at once too and each sheet is dropped as soon as it is taken.
FileRows rowsOf(const std::string& file, Source source) {
    const bool sm = source == Source::Sm;
    const workbook::SheetData sheet = read(file, sm ? smColumns : mcuColumns);
    if (sm)
        checkHeadings(sheet, {{1, "Time stamp"}, {2, "VCELL(mV)"}, {3, "ICELL(mA)"}}, file,
                      "an SmData");
    else
        checkHeadings(sheet,
                      {{1, "TimeStamp"},
                       {3, "VCELL(mV)"},
                       {4, "ICELL(mA)"},
                       {8, "NomSOC(%)"},
                       {9, "CusSOC(%)"},
                       {10, "SmoothSOC(%)"}},
                      file, "a McuData");
    const std::vector<int>& columns = sm ? smColumns : mcuColumns;
    const std::size_t kept = columns.size() - 1;
    const int last = sheet.lastRow();
    FileRows out;
    const std::size_t count = std::size_t(std::max(0, last - 1));
    out.a.reserve(count);
    for (std::size_t k = 0; k < kept; ++k)
        out.values[k].reserve(count);
    for (int r = 2; r <= last; ++r) {
        out.a.push_back(numberAt(sheet, r, 1, file));
        for (std::size_t k = 0; k < kept; ++k)
            out.values[k].push_back(numberAt(sheet, r, columns[k + 1], file));
    }
    return out;
}

LogRows readLog(const std::string& path) {
    if (!isFile(path))
        throw LogError("no such file: " + path);
    LogRows log;
    log.source = path.find("SmData") != std::string::npos ? Source::Sm : Source::Mcu;
    log.files = common::logFiles(path);
    if (!isFile(log.files.front()))
        throw LogError(path + " is a part of a log whose first file " + log.files.front() +
                       " is missing");
    // A log's files too are read at once: each one's reading is bound by its inflating.
    log.rows.resize(log.files.size());
    std::vector<std::function<void()>> reads;
    for (std::size_t i = 0; i < log.files.size(); ++i)
        reads.push_back([&log, i] { log.rows[i] = rowsOf(log.files[i], log.source); });
    common::runAtOnce(reads);
    return log;
}

// " and 2 more part(s)" for a log in three files.
std::string partsNote(const std::vector<std::string>& files) {
    return files.size() > 1 ? " and " + std::to_string(files.size() - 1) + " more part(s)" : std::string();
}

std::size_t rowCount(const std::vector<FileRows>& rows) {
    std::size_t n = 0;
    for (const FileRows& f : rows)
        n += f.a.size();
    return n;
}

void loadSm(const std::vector<std::string>& files, const std::vector<FileRows>& rows,
            Recording& rec) {
    rec.clear(Source::Sm);
    // The time stamps carry on through the parts, so the first file's stamp holds.
    const std::vector<double>& first = rows.front().a;
    const double start = startTime_ms(files.front(), first.empty() ? 0 : first.back());
    rec.reserve(Source::Sm, rowCount(rows));
    for (const FileRows& f : rows)
        for (std::size_t i = 0; i < f.a.size(); ++i)
            rec.addSmSample(start + f.a[i] * 1000.0, f.values[0][i], f.values[1][i]);
    rec.setOrigin(Source::Sm, "SmData workbook " + fs::path(files.front()).filename().string() +
                                  partsNote(files));
}

void loadMcu(const std::vector<std::string>& files, const std::vector<FileRows>& rows,
             Recording& rec, double period_s) {
    rec.clear(Source::Mcu);
    const std::vector<double>& first = rows.front().a;
    const double frames = first.empty() ? 0 : first.back() + 1;
    const double start = startTime_ms(files.front(), frames * period_s);
    rec.reserve(Source::Mcu, rowCount(rows));
    for (const FileRows& f : rows)
        for (std::size_t i = 0; i < f.a.size(); ++i)
            rec.addMcuValues(start + f.a[i] * period_s * 1000.0,
                             {f.values[0][i], f.values[1][i], f.values[2][i], f.values[3][i],
                              f.values[4][i]});
    rec.setOrigin(Source::Mcu, "McuData workbook " + fs::path(files.front()).filename().string() +
                                   partsNote(files));
}

} // namespace

bool stampTime(const std::string& fileName, double* time_ms) {
    static const std::regex stamp(R"(^(\d{4})-(\d{2})-(\d{2})-(\d{2})-(\d{2}))");
    std::smatch m;
    if (!std::regex_search(fileName, m, stamp))
        return false;
    std::tm tm{};
    tm.tm_year = std::stoi(m[1]) - 1900;
    tm.tm_mon = std::stoi(m[2]) - 1;
    tm.tm_mday = std::stoi(m[3]);
    tm.tm_hour = std::stoi(m[4]);
    tm.tm_min = std::stoi(m[5]);
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1))
        return false;
    *time_ms = double(t) * 1000.0;
    return true;
}

namespace {

Source take(const LogRows& log, Recording& recording, double mcuFramePeriod_s) {
    if (log.source == Source::Sm)
        loadSm(log.files, log.rows, recording);
    else
        loadMcu(log.files, log.rows, recording, mcuFramePeriod_s);
    return log.source;
}

} // namespace

Source loadWorkbookLog(const std::string& path, Recording& recording, double mcuFramePeriod_s) {
    return take(readLog(path), recording, mcuFramePeriod_s);
}

void loadWorkbookLogs(const std::vector<std::string>& paths, Recording& recording,
                      double mcuFramePeriod_s) {
    // The logs are read at once, each log on a thread of its own and each file's sheet turned
    // into rows there; the recording takes the rows afterwards, on this thread.
    std::vector<LogRows> logs(paths.size());
    std::vector<std::function<void()>> reads;
    for (std::size_t i = 0; i < paths.size(); ++i)
        reads.push_back([&, i] { logs[i] = readLog(paths[i]); });
    common::runAtOnce(reads);
    bool sm = false, mcu = false;
    for (const LogRows& log : logs)
        (take(log, recording, mcuFramePeriod_s) == Source::Sm ? sm : mcu) = true;
    const auto& st = recording.times(Source::Sm);
    const auto& mt = recording.times(Source::Mcu);
    if (sm && mcu && !st.empty() && !mt.empty())
        recording.shiftTimes(Source::Mcu, st.back() - mt.back());
}

} // namespace viewer
