#include "workbookLogs.h"

#include "atOnce.h"
#include "logParts.h"
#include "workbook.h"

#include <ctime>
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

// One log's files and their sheets, read before the recording takes them.
struct LogSheets {
    Source source = Source::Sm;
    std::vector<std::string> files;
    std::vector<workbook::SheetData> sheets;
};

LogSheets readLog(const std::string& path) {
    if (!isFile(path))
        throw LogError("no such file: " + path);
    LogSheets log;
    log.source = path.find("SmData") != std::string::npos ? Source::Sm : Source::Mcu;
    log.files = common::logFiles(path);
    if (!isFile(log.files.front()))
        throw LogError(path + " is a part of a log whose first file " + log.files.front() +
                       " is missing");
    // A log's files too are read at once: each one's reading is bound by its inflating.
    log.sheets.resize(log.files.size());
    std::vector<std::function<void()>> reads;
    for (std::size_t i = 0; i < log.files.size(); ++i)
        reads.push_back([&log, i] {
            log.sheets[i] = read(log.files[i], log.source == Source::Sm ? smColumns : mcuColumns);
        });
    common::runAtOnce(reads);
    return log;
}

// " and 2 more part(s)" for a log in three files.
std::string partsNote(const std::vector<std::string>& files) {
    return files.size() > 1 ? " and " + std::to_string(files.size() - 1) + " more part(s)" : std::string();
}

void loadSm(const std::vector<std::string>& files, const std::vector<workbook::SheetData>& sheets,
            Recording& rec) {
    rec.clear(Source::Sm);
    double start = 0;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const std::string& file = files[f];
        const workbook::SheetData& sheet = sheets[f];
        checkHeadings(sheet, {{1, "Time stamp"}, {2, "VCELL(mV)"}, {3, "ICELL(mA)"}}, file,
                      "an SmData");
        const int last = sheet.lastRow();
        if (f == 0) {
            // The time stamps carry on through the parts, so the first file's stamp holds.
            const double length_s = last >= 2 ? numberAt(sheet, last, 1, file) : 0;
            start = startTime_ms(file, length_s);
        }
        rec.reserve(Source::Sm, rec.rowCount(Source::Sm) + std::size_t(std::max(0, last - 1)));
        for (int r = 2; r <= last; ++r)
            rec.addSmSample(start + numberAt(sheet, r, 1, file) * 1000.0, numberAt(sheet, r, 2, file),
                            numberAt(sheet, r, 3, file));
    }
    rec.setOrigin(Source::Sm, "SmData workbook " + fs::path(files.front()).filename().string() +
                                  partsNote(files));
}

void loadMcu(const std::vector<std::string>& files, const std::vector<workbook::SheetData>& sheets,
             Recording& rec, double period_s) {
    const std::vector<int>& columns = mcuColumns;
    rec.clear(Source::Mcu);
    double start = 0;
    for (std::size_t f = 0; f < files.size(); ++f) {
        const std::string& file = files[f];
        const workbook::SheetData& sheet = sheets[f];
        checkHeadings(sheet,
                      {{1, "TimeStamp"},
                       {3, "VCELL(mV)"},
                       {4, "ICELL(mA)"},
                       {8, "NomSOC(%)"},
                       {9, "CusSOC(%)"},
                       {10, "SmoothSOC(%)"}},
                      file, "a McuData");
        const int last = sheet.lastRow();
        if (f == 0) {
            const double frames = last >= 2 ? numberAt(sheet, last, 1, file) + 1 : 0;
            start = startTime_ms(file, frames * period_s);
        }
        rec.reserve(Source::Mcu, rec.rowCount(Source::Mcu) + std::size_t(std::max(0, last - 1)));
        for (int r = 2; r <= last; ++r) {
            std::array<double, 5> v;
            for (std::size_t k = 0; k < v.size(); ++k)
                v[k] = numberAt(sheet, r, columns[k + 1], file);
            rec.addMcuValues(start + numberAt(sheet, r, 1, file) * period_s * 1000.0, v);
        }
    }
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

Source take(const LogSheets& log, Recording& recording, double mcuFramePeriod_s) {
    if (log.source == Source::Sm)
        loadSm(log.files, log.sheets, recording);
    else
        loadMcu(log.files, log.sheets, recording, mcuFramePeriod_s);
    return log.source;
}

} // namespace

Source loadWorkbookLog(const std::string& path, Recording& recording, double mcuFramePeriod_s) {
    return take(readLog(path), recording, mcuFramePeriod_s);
}

void loadWorkbookLogs(const std::vector<std::string>& paths, Recording& recording,
                      double mcuFramePeriod_s) {
    // The logs' sheets are read at once, each log on a thread of its own; the recording takes
    // them afterwards, on this thread.
    std::vector<LogSheets> logs(paths.size());
    std::vector<std::function<void()>> reads;
    for (std::size_t i = 0; i < paths.size(); ++i)
        reads.push_back([&, i] { logs[i] = readLog(paths[i]); });
    common::runAtOnce(reads);
    bool sm = false, mcu = false;
    for (const LogSheets& log : logs)
        (take(log, recording, mcuFramePeriod_s) == Source::Sm ? sm : mcu) = true;
    const auto& st = recording.times(Source::Sm);
    const auto& mt = recording.times(Source::Mcu);
    if (sm && mcu && !st.empty() && !mt.empty())
        recording.shiftTimes(Source::Mcu, st.back() - mt.back());
}

} // namespace viewer
