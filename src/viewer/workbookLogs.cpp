#include "workbookLogs.h"

#include "atOnce.h"
#include "logInput.h"
#include "logParts.h"

#include <ctime>
#include <filesystem>
#include <functional>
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

// One log as read, before the recording takes it.
struct ReadLog {
    std::vector<std::string> files;
    loginput::FinishedLog log;
    Source source() const { return log.kind == loginput::LogKind::SmData ? Source::Sm : Source::Mcu; }
    report::TimeBase timeBase() const {
        return log.kind == loginput::LogKind::SmData ? log.sm.timeBase : log.mcu.timeBase;
    }
    const std::string& bootId() const { return log.kind == loginput::LogKind::SmData ? log.sm.bootId : log.mcu.bootId; }
};

ReadLog readLog(const std::string& path) {
    if (!isFile(path))
        throw LogError("no such file: " + path);
    ReadLog out;
    out.files = common::logFiles(path);
    if (!isFile(out.files.front()))
        throw LogError(path + " is a part of a log whose first file " + out.files.front() + " is missing");
    try {
        out.log = loginput::readLog(path);
    } catch (const loginput::InputError& e) {
        throw LogError(std::string("cannot read ") + e.what());
    } catch (const std::exception& e) { // memory for a huge sheet
        throw LogError("cannot read " + path + ": " + e.what());
    }
    return out;
}

// " and 2 more part(s)" for a log in three files.
std::string partsNote(const std::vector<std::string>& files) {
    return files.size() > 1 ? " and " + std::to_string(files.size() - 1) + " more part(s)" : std::string();
}

// Seconds to add to a boot-clock log's times to draw them on the wall clock: its first row's.
template <typename Log>
double bootToWall_s(const Log& log) {
    if (log.samples.empty() || log.wallClock_s.size() != log.samples.size())
        return 0;
    return log.wallClock_s.front() - log.samples.front().time_s;
}

// A row's place on the viewer's time line, ms since the epoch.
template <typename Log>
double placeOf(const Log& log, std::size_t k, double bootToWall_s, double start_ms, double period_s) {
    const double t = log.samples[k].time_s;
    switch (log.timeBase) {
    case report::TimeBase::BootClock: return (t + bootToWall_s) * 1000.0;
    case report::TimeBase::WallClock: return t * 1000.0;
    case report::TimeBase::Nominal: break;
    }
    return start_ms + t * period_s * 1000.0;
}

void take(const ReadLog& read, Recording& rec, double mcuFramePeriod_s, const double* sharedBootToWall_s) {
    const Source source = read.source();
    rec.clear(source);
    const std::string origin = std::string(source == Source::Sm ? "SmData" : "McuData") + " workbook " +
                               fs::path(read.files.front()).filename().string() + partsNote(read.files);
    if (source == Source::Sm) {
        const report::SmLog& log = read.log.sm;
        const double offset = sharedBootToWall_s ? *sharedBootToWall_s : bootToWall_s(log);
        const double length = log.samples.empty() ? 0 : log.samples.back().time_s - log.samples.front().time_s;
        const double start = startTime_ms(read.files.front(), length);
        rec.reserve(Source::Sm, log.samples.size());
        for (std::size_t k = 0; k < log.samples.size(); ++k)
            rec.addSmSample(placeOf(log, k, offset, start, 1.0), log.samples[k].vcell_mV, log.samples[k].icell_mA);
    } else {
        const report::McuLog& log = read.log.mcu;
        const double offset = sharedBootToWall_s ? *sharedBootToWall_s : bootToWall_s(log);
        // Frame numbers from the first row's: the first frame at the log's start.
        const double first = log.samples.empty() ? 0 : log.samples.front().time_s;
        const double frames = log.samples.empty() ? 0 : log.samples.back().time_s - first + 1;
        const double start = startTime_ms(read.files.front(), frames * mcuFramePeriod_s) -
                             (log.timeBase == report::TimeBase::Nominal ? first * mcuFramePeriod_s * 1000.0 : 0);
        rec.reserve(Source::Mcu, log.samples.size());
        for (std::size_t k = 0; k < log.samples.size(); ++k) {
            const report::McuSample& s = log.samples[k];
            rec.addMcuValues(placeOf(log, k, offset, start, mcuFramePeriod_s),
                             {s.vcell_mV, s.icell_mA, s.soc_pct[0], s.soc_pct[1], s.soc_pct[2]});
        }
    }
    rec.setOrigin(source, origin);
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

Source loadWorkbookLog(const std::string& path, Recording& recording, double mcuFramePeriod_s) {
    const ReadLog read = readLog(path);
    take(read, recording, mcuFramePeriod_s, nullptr);
    return read.source();
}

std::vector<Source> loadWorkbookLogs(const std::vector<std::string>& paths, Recording& recording,
                                     double mcuFramePeriod_s) {
    // The logs are read at once, each log on a thread of its own; the recording takes them
    // afterwards, on this thread.
    std::vector<ReadLog> logs(paths.size());
    std::vector<std::function<void()>> reads;
    for (std::size_t i = 0; i < paths.size(); ++i)
        reads.push_back([&, i] { logs[i] = readLog(paths[i]); });
    common::runAtOnce(reads);
    const ReadLog* sm = nullptr;
    const ReadLog* mcu = nullptr;
    for (const ReadLog& log : logs)
        (log.source() == Source::Sm ? sm : mcu) = &log;
    // Two logs of one boot share one move onto the wall clock, the SmData log's.
    const bool oneBoot = sm && mcu && sm->timeBase() == report::TimeBase::BootClock &&
                         mcu->timeBase() == report::TimeBase::BootClock && !sm->bootId().empty() &&
                         sm->bootId() == mcu->bootId();
    const double shared = sm ? bootToWall_s(sm->log.sm) : 0;
    std::vector<Source> kinds;
    for (const ReadLog& log : logs) {
        take(log, recording, mcuFramePeriod_s, oneBoot ? &shared : nullptr);
        kinds.push_back(log.source());
    }
    const auto& st = recording.times(Source::Sm);
    const auto& mt = recording.times(Source::Mcu);
    if (sm && mcu && !st.empty() && !mt.empty()) {
        const bool smClock = sm->timeBase() != report::TimeBase::Nominal;
        const bool mcuClock = mcu->timeBase() != report::TimeBase::Nominal;
        if (smClock && !mcuClock)
            recording.shiftTimes(Source::Mcu, st.back() - mt.back());
        else if (!smClock && mcuClock)
            recording.shiftTimes(Source::Sm, mt.back() - st.back());
        else if (!smClock && !mcuClock)
            recording.shiftTimes(Source::Mcu, st.back() - mt.back());
    }
    return kinds;
}

} // namespace viewer
