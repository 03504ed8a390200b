#include "journalRecovery.h"

#include "pathName.h"

#include "fileLock.h"
#include "fileNaming.h"
#include "filePlacement.h"
#include "journalWriter.h"
#include "logContinuation.h"
#include "logParts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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

// Why a journal is not this user's to recover ("" when it is): another user's file, or one that
// others may write, is neither read, written nor removed (its rows could be anyone's, its size
// anything).
std::string notOwnCause(const struct stat& st) {
    if (st.st_uid != ::geteuid())
        return "owned by uid " + std::to_string(st.st_uid);
    if ((st.st_mode & S_IWOTH) != 0)
        return "writable by other users";
    return {};
}

// Keeps the damaged journal as <name>.damaged.journal (or -2, ... when taken) by a second name
// for the same file, which takes no disk whatever its size: the W lines recovery adds go to the
// kept file too, and removing the journal's name leaves it. A run killed after keeping it finds
// its name again by the file it names. Returns its path.
std::string keepDamaged(int fd, const std::string& path) {
    struct stat self {};
    if (::fstat(fd, &self) != 0)
        throw std::runtime_error(std::string("cannot keep the damaged journal: ") +
                                 std::strerror(errno));
    const std::string folder = folderOf(path);
    const std::string stem =
        baseName(path).substr(0, baseName(path).size() - extension.size()) + damagedMark;
    for (const std::string& name : namesIn(folder)) {
        struct stat st {};
        if (name.compare(0, stem.size(), stem) == 0 && isKeptDamagedJournal(name) &&
            ::lstat(inFolder(folder, name).c_str(), &st) == 0 && st.st_dev == self.st_dev &&
            st.st_ino == self.st_ino)
            return inFolder(folder, name);
    }
    for (int n = 1;; ++n) {
        const std::string kept =
            inFolder(folder, stem + (n == 1 ? "" : "-" + std::to_string(n)) + extension);
        if (platform::nameOpenFile(fd, "", kept)) {
            platform::syncFolder(folder);
            return kept;
        }
        if (errno != EEXIST)
            throw std::runtime_error(std::string("cannot keep the damaged journal: ") +
                                     std::strerror(errno));
    }
}

// Records rows 1..rows as placed, the last of them in `file`, and syncs it: the W line is on the
// disk before the next part is written. In the journal's own version, on its boot clock only
// when this is its boot; in version 3 as the record after `*record`, which moves on once the line
// is on the disk. A line that a full disk cut short is taken back (truncating needs no space), so
// that no torn line stands before a later one.
void recordPlaced(int fd, const JournalParser::Contents& c, std::size_t rows,
                  const std::string& file, std::int64_t* record) {
    common::RowTime now = common::rowTimeNow();
    if (c.bootId.empty() || c.bootId != common::bootId())
        now.boottime_ms = -1;
    const std::string line =
        placedLine(c.version, now, std::int64_t(rows), baseName(file), c.journalId, *record + 1);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0 || ::write(fd, line.data(), line.size()) != ssize_t(line.size()) ||
        ::fdatasync(fd) != 0) {
        const int error = errno;
        if (end >= 0 && ::ftruncate(fd, end) != 0)
            reportFailure("cannot take back a torn line: " + std::string(std::strerror(errno)));
        throw std::runtime_error(std::string("cannot write to the journal: ") +
                                 std::strerror(error));
    }
    ++*record;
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
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0 && !notOwnCause(named).empty()) {
        // Not even opened: a lock taken on it would stand in its owner's way.
        r.outcome = RecoveryReport::Outcome::NotOwn;
        r.cause = notOwnCause(named);
        *report = r;
        return true;
    }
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
    // The file opened, not the name looked at: it may have been swapped between the two.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !notOwnCause(st).empty()) {
        r.outcome = RecoveryReport::Outcome::NotOwn;
        r.cause = notOwnCause(st);
        ::close(fd);
        *report = r;
        return true;
    }
    JournalRead read;
    try {
        if (st.st_size == 0) {
            // A journal that holds nothing (left by a program of an older version killed
            // between creating and first syncing it): nothing to recover, nothing to report.
            removeEmptyJournal(fd, path);
            return false;
        }
        read = readJournal(fd, Tolerance::LineByLine);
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
            r.keptAs = baseName(keepDamaged(fd, path));
        // The W lines that follow must be whole lines of their own. An undamaged journal's torn
        // last line goes; in a damaged one (the kept file itself) a line feed ends what is there,
        // so nothing of it is lost.
        char last = '\n';
        if (read.usedBytes < std::uint64_t(st.st_size) &&
            ::pread(fd, &last, 1, st.st_size - 1) != 1)
            throw std::runtime_error(std::string("cannot read the journal: ") +
                                     std::strerror(errno));
        if (last != '\n') {
            const bool cut =
                read.damage.any() ? ::lseek(fd, 0, SEEK_END) < 0 || ::write(fd, "\n", 1) != 1
                                  : ::ftruncate(fd, off_t(read.usedBytes)) != 0;
            if (cut)
                throw std::runtime_error(std::string("cannot end the journal's last line: ") +
                                         std::strerror(errno));
        }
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
        std::int64_t record = c.lastRecord;
        const auto placed = [&](const std::string& file, std::size_t end) {
            const std::string shown =
                folderOf(file) == folderOf(path) ? baseName(file) : file; // elsewhere: its path
            r.workbooks.push_back(shown);
            if (plan.nextPart == 1)
                plan.firstStem = common::logPartOf(baseName(file)).logStem;
            plan.from = end;
            ++plan.nextPart;
            try {
                recordPlaced(fd, c, end, file, &record);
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
