#include "journalRecovery.h"

#include "fileLock.h"
#include "journalWriter.h"
#include "mcuDataLog.h"
#include "smDataLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sourcemeter;

namespace journal {

namespace {

const std::string extension = ".journal";

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The whole file from a descriptor.
std::string readAll(int fd) {
    std::string bytes;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw JournalError(0, std::string("read error: ") + std::strerror(errno));
        if (n == 0)
            return bytes;
        bytes.append(chunk, std::size_t(n));
    }
}

// Rows [first, end) as workbooks by the log's own writer; returns the paths placed.
std::vector<std::string> writeWorkbooks(const std::string& folder, const JournalParser::Contents& c,
                                        std::size_t first) {
    if (c.kind == Kind::McuData) {
        const std::string suffix = "-McuData";
        const std::string stamp =
            endsWith(c.stem, suffix) ? c.stem.substr(0, c.stem.size() - suffix.size()) : c.stem;
        mcu::McuDataLog log(stamp);
        log.setBootId(c.bootId);
        for (std::size_t i = first; i < c.mcuRows.size(); ++i)
            log.append(c.mcuRows[i].words, {c.mcuRows[i].wallClock_ms, c.mcuRows[i].boottime_ms});
        return log.save(folder);
    }
    std::vector<SmDataLog::Row> rows;
    rows.reserve(c.smRows.size());
    common::TimeMap times;
    for (const SmRow& r : c.smRows) {
        rows.push_back({r.timeStamp_s, r.vcell_mV, r.icell_mA});
        times.add(std::int64_t(rows.size()), {r.wallClock_ms, r.boottime_ms});
    }
    // The SmData save's own placement and split into parts.
    std::vector<std::string> paths;
    placeSmDataWorkbooks(folder.empty() ? c.stem : folder + "/" + c.stem, rows, times, c.bootId,
                         first, SmDataLog::defaultRowsPerFile,
                         [&](const std::string& path, std::size_t, std::size_t) { paths.push_back(path); });
    return paths;
}

// Drops a torn last line, then records that every row is placed and removes the journal. The
// W line is in the journal's own version, and on its boot clock only when this is its boot.
void settle(int fd, const std::string& path, off_t wholeBytes, const JournalParser::Contents& c,
            std::int64_t rows, const std::string& lastFile) {
    if (::ftruncate(fd, wholeBytes) != 0)
        throw std::runtime_error(std::string("cannot truncate: ") + std::strerror(errno));
    common::RowTime now = common::rowTimeNow();
    if (c.bootId.empty() || c.bootId != common::bootId())
        now.boottime_ms = -1;
    const std::string line = placedLine(c.version, now, rows, lastFile);
    if (::lseek(fd, 0, SEEK_END) < 0 || ::write(fd, line.data(), line.size()) != ssize_t(line.size()) ||
        ::fdatasync(fd) != 0)
        throw std::runtime_error(std::string("cannot write: ") + std::strerror(errno));
    if (::unlink(path.c_str()) != 0)
        throw std::runtime_error(std::string("cannot remove: ") + std::strerror(errno));
}

} // namespace

std::string RecoveryReport::text() const {
    switch (outcome) {
    case Outcome::Settled:
        return {};
    case Outcome::Unreadable:
        return "Journal " + journalFile + " could not be read: " + cause;
    case Outcome::Unwritable:
        return "Journal " + journalFile + " could not be recovered: " + cause;
    case Outcome::Recovered:
        break;
    }
    std::string files;
    for (const std::string& w : workbooks)
        files += (files.empty() ? "" : ", ") + w;
    if (files.empty())
        files = journalFile;
    std::string text = "Recovered " + files + ": " + std::to_string(rows) + " rows";
    if (kind == Kind::SmData && !testEnded)
        text += std::string("; ") + testDidNotEndText;
    return text;
}

bool recoverJournal(const std::string& path, RecoveryReport* report) {
    RecoveryReport r;
    r.journalFile = baseName(path);
    r.kind = r.journalFile.find("SmData") != std::string::npos ? Kind::SmData : Kind::McuData;
    if (isLiveJournal(path))
        return false;
    const int fd = platform::openLockedFile(path);
    if (fd < 0) {
        if (errno == EWOULDBLOCK)
            return false; // live in another running program
        r.outcome = RecoveryReport::Outcome::Unreadable;
        r.cause = std::strerror(errno);
        *report = r;
        return true;
    }
    // Locked now; a journal this process created meanwhile is still live.
    if (isLiveJournal(path)) {
        ::close(fd);
        return false;
    }
    JournalParser parser;
    off_t wholeBytes = 0;
    try {
        const std::string bytes = readAll(fd);
        parser.feed(bytes);
        wholeBytes = off_t(bytes.size() - parser.pendingBytes());
        if (!parser.contents().hasHeader)
            throw JournalError(1, "missing header (no whole line)");
        const std::string& stem = parser.contents().stem;
        if (stem.find('/') != std::string::npos || stem == "." || stem == "..")
            throw JournalError(1, "the workbook name " + stem + " is not a plain file name");
    } catch (const JournalError& e) {
        ::close(fd);
        r.outcome = RecoveryReport::Outcome::Unreadable;
        r.cause = e.what();
        *report = r;
        return true;
    }
    const JournalParser::Contents& c = parser.contents();
    r.kind = c.kind;
    r.testEnded = c.kind == Kind::McuData || c.end.has_value();
    const std::size_t total = c.kind == Kind::McuData ? c.mcuRows.size() : c.smRows.size();
    const std::size_t placed = c.placed ? std::size_t(c.placed->rows) : 0;
    try {
        std::vector<std::string> written;
        if (placed < total)
            written = writeWorkbooks(folderOf(path), c, placed);
        for (const std::string& w : written)
            r.workbooks.push_back(baseName(w));
        r.rows = std::int64_t(total - placed);
        if (c.placed && placed == total)
            r.outcome = RecoveryReport::Outcome::Settled;
        settle(fd, path, wholeBytes, c, std::int64_t(total),
               written.empty() ? (c.placed ? c.placed->file : std::string()) : written.back());
    } catch (const std::exception& e) {
        // workbook::WorkbookError, or the journal could not be settled.
        r.outcome = RecoveryReport::Outcome::Unwritable;
        r.cause = e.what();
    }
    ::close(fd);
    *report = r;
    return true;
}

std::vector<RecoveryReport> recoverJournals(const std::string& folder,
                                            const std::function<bool()>& stop) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > extension.size() && endsWith(name, extension))
                names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<RecoveryReport> reports;
    for (const std::string& name : names) {
        if (stop && stop())
            break;
        const std::string path = folder.empty() ? name : folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue; // gone meanwhile, or not a file of ours (a symlink, a folder)
        RecoveryReport report;
        if (recoverJournal(path, &report))
            reports.push_back(std::move(report));
    }
    return reports;
}

} // namespace journal
