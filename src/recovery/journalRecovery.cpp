#include "journalRecovery.h"

#include "pathName.h"

#include "fileLock.h"
#include "filePlacement.h"
#include "journalWriter.h"
#include "logContinuation.h"
#include "logParts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace recovery {

// The journal this library reads back.
using journal::JournalError;
using journal::JournalParser;
using journal::JournalRead;
using journal::Kind;
using journal::Tolerance;
using journal::isLiveJournal;
using journal::placedLine;
using journal::readJournalBytes;
using journal::reportFailure;

namespace {

const std::string extension = ".journal";
const std::string damagedMark = ".damaged";

using common::baseName;
using common::folderOf;

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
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

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps the damaged journal's bytes as <name>.damaged.journal (or -2, ... when taken), unless a
// run killed after keeping them did so already: a copy whose whole lines begin the journal as it
// is now (recovery has since only cut a torn last line and added W lines). Returns its path.
std::string keepDamaged(const std::string& path, const std::string& bytes) {
    const std::string folder = folderOf(path);
    const std::string stem =
        baseName(path).substr(0, baseName(path).size() - extension.size()) + damagedMark;
    for (const std::string& name : namesIn(folder)) {
        if (name.compare(0, stem.size(), stem) != 0 || !isKeptDamagedJournal(name))
            continue;
        const std::string kept = fileBytes(inFolder(folder, name));
        const std::size_t whole = kept.rfind('\n') + 1; // 0 when it has no whole line
        if (whole > 0 && bytes.size() >= whole && bytes.compare(0, whole, kept, 0, whole) == 0)
            return inFolder(folder, name);
    }
    return common::placeNewFile(inFolder(folder, stem), extension, [&](const std::string& temp) {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.flush();
        if (!out)
            throw std::runtime_error("cannot write the copy of the damaged journal");
    });
}

// Records rows 1..rows as placed, the last of them in `file`, and syncs it: the W line is on the
// disk before the next part is written. In the journal's own version, on its boot clock only
// when this is its boot. A line that a full disk cut short is taken back (truncating needs no
// space), so that no torn line stands before a later one.
void recordPlaced(int fd, const JournalParser::Contents& c, std::size_t rows,
                  const std::string& file) {
    common::RowTime now = common::rowTimeNow();
    if (c.bootId.empty() || c.bootId != common::bootId())
        now.boottime_ms = -1;
    const std::string line = placedLine(c.version, now, std::int64_t(rows), baseName(file));
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0 || ::write(fd, line.data(), line.size()) != ssize_t(line.size()) ||
        ::fdatasync(fd) != 0) {
        const int error = errno;
        if (end >= 0 && ::ftruncate(fd, end) != 0)
            reportFailure("cannot take back a torn line: " + std::string(std::strerror(errno)));
        throw std::runtime_error(std::string("cannot write to the journal: ") +
                                 std::strerror(error));
    }
}

// The part that follows the placed rows, and the stem the log's first file has: after the part
// the W line names, else after the parts those rows fill.
NamedPart nextPart(const JournalParser::Contents& c, std::size_t covered, std::size_t rowsPerFile) {
    if (!c.placed || covered == 0)
        return {{}, 1};
    NamedPart named = partOfFile(c.stem, c.placed->file);
    if (named.part > 0)
        return {named.firstStem, named.part + 1};
    return {{}, 1 + int((covered + rowsPerFile - 1) / rowsPerFile)};
}

} // namespace

namespace {

// Removes a locked journal that holds no record; one that cannot be removed stays for the
// next start, which tries again.
void removeEmptyJournal(int fd, const std::string& path) {
    if (::unlink(path.c_str()) != 0)
        reportFailure("cannot remove the empty journal " + path + ": " + std::strerror(errno));
    ::close(fd);
}

} // namespace

bool isKeptDamagedJournal(const std::string& name) {
    static const std::regex kept(R"(.*\.damaged(-[0-9]+)?\.journal)");
    return std::regex_match(name, kept);
}

bool recoverJournal(const std::string& path, RecoveryReport* report, std::size_t rowsPerFile,
                    const platform::Fallback& fallback) {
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
    std::string bytes;
    JournalRead read;
    try {
        bytes = readAll(fd);
        if (bytes.empty()) {
            // A journal that holds nothing (left by a program of an older version killed
            // between creating and first syncing it): nothing to recover, nothing to report.
            removeEmptyJournal(fd, path);
            return false;
        }
        read = readJournalBytes(bytes, Tolerance::LineByLine);
        if (!read.contents.hasHeader)
            throw JournalError(1, "missing header (no whole line)");
        const std::string& stem = read.contents.stem;
        if (stem.find('/') != std::string::npos || stem == "." || stem == "..")
            throw JournalError(1, "the workbook name " + stem + " is not a plain file name");
    } catch (const JournalError& e) {
        ::close(fd);
        r.outcome = RecoveryReport::Outcome::Unreadable;
        r.cause = e.what();
        *report = r;
        return true;
    }
    const JournalParser::Contents& c = read.contents;
    if (c.mcuRows.empty() && c.smRows.empty() && c.steps.empty() && !c.end && !c.placed && !read.damage.any()) {
        // A header and nothing after it: no row was taken, no test step began.
        removeEmptyJournal(fd, path);
        return false;
    }
    r.kind = c.kind;
    r.version = c.version;
    r.damage = read.damage;
    r.testEnded = c.kind == Kind::McuData || c.end.has_value();
    const std::size_t total = c.kind == Kind::McuData ? c.mcuRows.size() : c.smRows.size();
    const std::size_t covered = c.placed ? std::size_t(c.placed->rows) : 0;
    r.rowsRead = std::int64_t(total);
    try {
        if (read.damage.any())
            r.keptAs = baseName(keepDamaged(path, bytes));
        // A torn last line (or a version 1 journal's damaged rest, kept above) goes, so that the
        // W lines that follow are whole lines of their own.
        const bool cut = read.usedBytes < bytes.size();
        std::string().swap(bytes); // not needed any more: the workbooks' memory may have it
        if (cut && ::ftruncate(fd, off_t(read.usedBytes)) != 0)
            throw std::runtime_error(std::string("cannot truncate the journal: ") +
                                     std::strerror(errno));
        Continuation plan;
        plan.folder = folderOf(path);
        plan.stem = c.stem;
        plan.from = covered;
        plan.rowsPerFile = partRows(c.kind, rowsPerFile);
        const NamedPart next = nextPart(c, covered, plan.rowsPerFile);
        plan.nextPart = next.part;
        plan.firstStem = next.firstStem;
        // A W line that no disk takes (the journal's folder is full) does not stop the parts:
        // the journal goes once they are all placed, and a run killed before that finds the
        // parts it placed by what they hold.
        std::string unrecorded;
        const auto placed = [&](const std::string& file, std::size_t end) {
            const std::string shown =
                folderOf(file) == folderOf(path) ? baseName(file) : file; // elsewhere: its path
            r.workbooks.push_back(shown);
            if (plan.nextPart == 1)
                plan.firstStem = common::logPartOf(baseName(file)).logStem;
            plan.from = end;
            ++plan.nextPart;
            try {
                recordPlaced(fd, c, end, file);
            } catch (const std::exception& e) {
                unrecorded = e.what();
                reportFailure("journal " + path + ": " + unrecorded);
            }
        };
        try {
            continueLog(c, plan, placed);
        } catch (const std::exception& e) {
            // A folder that takes no workbook (a full disk): the rest goes to the fallback.
            std::string why;
            const std::string other = fallback ? fallback.folder(&why) : std::string();
            if (other.empty() || other == plan.folder)
                throw;
            reportFailure("journal " + path + ": " + e.what() + "; its workbooks go to " + other);
            plan.folder = other;
            continueLog(c, plan, placed);
        }
        r.rows = std::int64_t(total - covered);
        if (c.placed && covered == total)
            r.outcome = RecoveryReport::Outcome::Settled;
        if (::unlink(path.c_str()) != 0)
            throw std::runtime_error(std::string("cannot remove the journal: ") +
                                     std::strerror(errno));
    } catch (const std::exception& e) {
        // workbook::WorkbookError, common::PlacementError, or the journal could not be written.
        r.outcome = RecoveryReport::Outcome::Unwritable;
        r.cause = e.what();
    }
    ::close(fd);
    *report = r;
    return true;
}

std::vector<RecoveryReport> recoverJournals(const std::string& folder,
                                            const std::function<bool()>& stop,
                                            std::size_t rowsPerFile,
                                            const platform::Fallback& fallback) {
    std::vector<RecoveryReport> reports;
    for (const std::string& name : namesIn(folder)) {
        if (name.size() <= extension.size() || !endsWith(name, extension) ||
            isKeptDamagedJournal(name))
            continue;
        if (stop && stop())
            break;
        const std::string path = inFolder(folder, name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue; // gone meanwhile, or not a file of ours (a symlink, a folder)
        RecoveryReport report;
        if (recoverJournal(path, &report, rowsPerFile, fallback))
            reports.push_back(std::move(report));
    }
    return reports;
}

} // namespace recovery
