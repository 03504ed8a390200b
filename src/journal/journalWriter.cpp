#include "journalWriter.h"

#include "journalSyncer.h"
#include "numberText.h"
#include "pathName.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <sys/random.h>
#include <unistd.h>

namespace journal {

namespace {

// Paths of the journals this process has open: recovery never takes them.
std::mutex liveMutex;
std::set<std::string>& livePaths() {
    static std::set<std::string> paths;
    return paths;
}

void addInteger(std::string& out, std::int64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void addDouble(std::string& out, double value) {
    out += common::shortestText(value);
}

// The start of a line: its tag, from version 3 on its record number, and its time, both clocks
// from version 2 on.
std::string lineStart(char tag, const common::RowTime& time, int version, std::int64_t record) {
    std::string line(1, tag);
    line += ' ';
    if (version >= 3) {
        addInteger(line, record);
        line += ' ';
    }
    addInteger(line, time.wallClock_ms);
    if (version >= 2) {
        line += ' ';
        addInteger(line, time.boottime_ms);
    }
    return line;
}

// Ends a line: from version 2 on, " *" and the checksum of everything before it, from version 3
// on after the journal's id (the header's own checksum covers the header only).
void seal(std::string& line, int version, const std::string& journalId = {}) {
    if (version >= 2) {
        const std::string sum = lineChecksum(line, version >= 3 ? journalId : std::string());
        line += " *";
        line += sum;
    }
    line += '\n';
}

// The test case and step that a line belongs to.
void addStep(std::string& line, int testCase, int step) {
    line += ' ';
    addInteger(line, testCase);
    line += ' ';
    addInteger(line, step);
}

} // namespace

std::string placedLine(int version, const common::RowTime& time, std::int64_t rows,
                       const std::string& file, const std::string& journalId,
                       std::int64_t record) {
    std::string line = lineStart('W', time, version, record);
    line += ' ';
    addInteger(line, rows);
    line += ' ' + (file.empty() ? std::string("-") : common::baseName(file));
    seal(line, version, journalId);
    return line;
}

std::string headerLine(Kind kind, const std::string& stem, const std::string& bootId,
                       const std::string& journalId) {
    std::string line = "varnholt-journal " + std::to_string(journalVersion) + ' ' + kindName(kind) +
                       ' ' + stem + ' ' + (bootId.empty() ? std::string("-") : bootId) + ' ' +
                       journalId;
    seal(line, journalVersion);
    return line;
}

std::string newJournalId() {
    unsigned char bytes[16] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    std::string id;
    static const char digits[] = "0123456789abcdef";
    for (unsigned char b : bytes) {
        id += digits[b >> 4];
        id += digits[b & 0xf];
    }
    if (got < sizeof bytes) // no randomness to be had: the time and process still tell journals apart
        id = std::to_string(common::rowTimeNow().wallClock_ms) + "-" + std::to_string(::getpid());
    return id;
}

std::string numberText(double value) {
    std::string out;
    addDouble(out, value);
    return out;
}

namespace {
std::mutex reporterMutex;
std::function<void(const std::string&)>& reporter() {
    static std::function<void(const std::string&)> report;
    return report;
}
} // namespace

void setFailureReporter(std::function<void(const std::string&)> report) {
    std::lock_guard<std::mutex> lock(reporterMutex);
    reporter() = std::move(report);
}

void reportFailure(const std::string& text) {
    std::lock_guard<std::mutex> lock(reporterMutex);
    if (reporter())
        reporter()(text);
}

bool isLiveJournal(const std::string& path) {
    std::lock_guard<std::mutex> lock(liveMutex);
    return livePaths().count(path) != 0;
}

bool markLive(const std::string& path) {
    std::lock_guard<std::mutex> lock(liveMutex);
    return livePaths().insert(path).second;
}

void unmarkLive(const std::string& path) {
    if (path.empty())
        return;
    std::lock_guard<std::mutex> lock(liveMutex);
    livePaths().erase(path);
}

JournalWriter::JournalWriter() = default;

JournalWriter::~JournalWriter() {
    stop();
}

JournalWriter::JournalWriter(JournalWriter&&) noexcept = default;

JournalWriter& JournalWriter::operator=(JournalWriter&& other) noexcept {
    if (this != &other) {
        stop();
        started_ = other.started_;
        ended_ = other.ended_;
        kind_ = other.kind_;
        folder_ = std::move(other.folder_);
        stem_ = std::move(other.stem_);
        bootId_ = std::move(other.bootId_);
        journalId_ = std::move(other.journalId_);
        records_ = other.records_;
        rows_ = other.rows_;
        syncer_ = std::move(other.syncer_);
        fallback_ = std::move(other.fallback_);
        faults_ = std::move(other.faults_);
        file_ = std::move(other.file_);
        other.started_ = false;
    }
    return *this;
}

void JournalWriter::start(const std::string& folder, Kind kind, const std::string& stem,
                          const std::string& bootId, const std::string& journalId) {
    discard();
    started_ = true;
    ended_ = false;
    kind_ = kind;
    folder_ = folder;
    stem_ = stem;
    bootId_ = bootId;
    journalId_ = journalId;
    records_ = 0;
    rows_ = 0;
}

void JournalWriter::stop() {
    if (file_) {
        if (syncer_)
            syncer_->remove(file_.get());
        file_.reset(); // writes what is left and closes; the file stays
    }
    started_ = false;
}

void JournalWriter::discard() {
    if (file_)
        file_->remove();
    stop();
}

void JournalWriter::appendLine(const std::string& line) {
    if (!file_) {
        if (!syncer_)
            syncer_ = JournalSyncer::instance();
        file_ = std::make_shared<JournalFile>([folder = folder_] { return folder; }, stem_,
                                              headerLine(kind_, stem_, bootId_, journalId_));
        file_->setFallback(fallback_);
        file_->setFaults({faults_.write, faults_.sync});
        syncer_->add(file_);
    }
    file_->append(line);
}

void JournalWriter::mcuRow(const common::RowTime& time, const std::array<std::int16_t, 32>& words) {
    if (!started_)
        return;
    std::string line = lineStart('F', time, journalVersion, ++records_);
    line.reserve(2 + 2 * 21 + 32 * 7 + 11);
    for (std::int16_t w : words) {
        line += ' ';
        addInteger(line, w);
    }
    seal(line, journalVersion, journalId_);
    ++rows_;
    appendLine(line);
}

void JournalWriter::stepStart(const common::RowTime& time, int testCase, int step,
                              const std::string& description) {
    if (!started_)
        return;
    std::string line = lineStart('P', time, journalVersion, ++records_);
    addStep(line, testCase, step);
    line += ' ';
    // One line whatever the text holds.
    for (char c : description)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    seal(line, journalVersion, journalId_);
    appendLine(line);
}

void JournalWriter::smRow(const common::RowTime& time, int testCase, int step,
                          std::int64_t timeStamp_s, double vcell_mV, double icell_mA) {
    if (!started_)
        return;
    std::string line = lineStart('S', time, journalVersion, ++records_);
    addStep(line, testCase, step);
    line += ' ';
    addInteger(line, timeStamp_s);
    line += ' ';
    addDouble(line, vcell_mV);
    line += ' ';
    addDouble(line, icell_mA);
    seal(line, journalVersion, journalId_);
    ++rows_;
    appendLine(line);
}

void JournalWriter::testEnd(const common::RowTime& time, const std::string& how) {
    if (!started_ || ended_)
        return;
    ended_ = true;
    std::string line = lineStart('E', time, journalVersion, ++records_);
    line += ' ' + how;
    seal(line, journalVersion, journalId_);
    appendLine(line);
}

bool JournalWriter::placed(const common::RowTime& time, std::int64_t rows, const std::string& file) {
    if (!file_)
        return true;
    file_->append(placedLine(journalVersion, time, rows, file, journalId_, ++records_));
    // The W line is on the disk before the journal goes: a crash between the two must not
    // write the rows a second time. A flush that fails has already moved the journal when any
    // folder takes it.
    const bool recorded = file_->flush();
    if (rows < rows_) {
        if (!recorded)
            reportFailure("journal " + (path().empty() ? stem_ : path()) + ": rows 1.." +
                          std::to_string(rows) + " are placed in " + file +
                          " but cannot be recorded: " + file_->lastError());
        return recorded;
    }
    // Every row is in placed workbooks: the journal goes even when no disk took the line, so
    // that no later start recovers the log a second time.
    discard();
    return true;
}

std::string JournalWriter::path() const {
    return file_ ? file_->path() : std::string();
}

bool JournalWriter::flush() {
    if (!file_)
        return started_ && rows_ == 0; // nothing written yet, so nothing to lose
    return file_->flush();
}

std::uint64_t JournalWriter::writes() const {
    return file_ ? file_->stats().writes : 0;
}

std::uint64_t JournalWriter::syncs() const {
    return file_ ? file_->stats().syncs : 0;
}

} // namespace journal
