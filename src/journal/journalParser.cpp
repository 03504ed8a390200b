#include "journalParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <zlib.h>

namespace journal {

const char* const testDidNotEndText =
    "the test did not end, the source-measure unit's output may still be on";

namespace {

// Thrown inside parseLine; feed() adds the line number.
struct LineFault {
    std::string cause;
};

[[noreturn]] void fault(std::string cause) { throw LineFault{std::move(cause)}; }

std::vector<std::string_view> splitFields(std::string_view line, std::size_t maxFields) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (fields.size() + 1 < maxFields) {
        const std::size_t space = line.find(' ', start);
        if (space == std::string_view::npos)
            break;
        fields.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    fields.push_back(line.substr(start));
    for (std::string_view f : fields)
        if (f.empty())
            fault("empty field (fields are separated by one space)");
    return fields;
}

template <typename Int>
Int integerField(std::string_view text, const char* what, Int low = std::numeric_limits<Int>::min(),
                 Int high = std::numeric_limits<Int>::max()) {
    Int value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range)
        fault(std::string(what) + " out of range: " + std::string(text));
    if (ec != std::errc() || end != text.data() + text.size())
        fault(std::string(what) + " is not an integer: " + std::string(text));
    if (value < low || value > high)
        fault(std::string(what) + " out of range: " + std::string(text));
    return value;
}

double doubleField(std::string_view text, const char* what) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        fault(std::string(what) + " is not a finite number: " + std::string(text));
    return value;
}

void expectFields(const std::vector<std::string_view>& fields, std::size_t count, const char* tag) {
    if (fields.size() != count)
        fault(std::string(tag) + " line has " + std::to_string(fields.size()) + " fields, not " +
              std::to_string(count));
}

// " *" and 8 hex digits.
constexpr std::size_t checksumBytes = 10;

// The line without its checksum, once the checksum (over `identity`, then the line) matches.
std::string_view checkedBody(std::string_view line, std::string_view identity = {}) {
    if (line.size() <= checksumBytes || line[line.size() - checksumBytes] != ' ' ||
        line[line.size() - checksumBytes + 1] != '*')
        fault("no checksum (a version 2 line ends in \" *\" and 8 hex digits)");
    const std::string_view stated = line.substr(line.size() - checksumBytes + 2);
    for (char c : stated)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            fault("checksum is not 8 lowercase hex digits: " + std::string(stated));
    const std::string_view body = line.substr(0, line.size() - checksumBytes);
    const std::string actual = lineChecksum(body, identity);
    if (stated != actual)
        fault("checksum mismatch: the line says " + std::string(stated) + ", its bytes give " + actual);
    return body;
}

// NUL bytes, which no journal line holds: the zeros a file system gives around a hole.
std::uint64_t zeros(std::string_view bytes) {
    return std::uint64_t(std::count(bytes.begin(), bytes.end(), '\0'));
}

std::int64_t bootTimeField(std::string_view text) {
    return integerField<std::int64_t>(text, "boot time", -1);
}

} // namespace

std::string lineChecksum(std::string_view body, std::string_view identity) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(identity.data()), uInt(identity.size()));
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    static const char digits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 0; i < 8; ++i)
        text[std::size_t(7 - i)] = digits[(crc >> (4 * i)) & 0xf];
    return text;
}

JournalError::JournalError(std::int64_t lineNumber, const std::string& cause)
    : std::runtime_error(lineNumber > 0 ? "line " + std::to_string(lineNumber) + ": " + cause : cause),
      lineNumber_(lineNumber), cause_(cause) {}

const char* kindName(Kind kind) { return kind == Kind::McuData ? "McuData" : "SmData"; }

std::int64_t Damage::lines() const {
    std::int64_t n = 0;
    for (const Stretch& s : stretches)
        n += s.last - s.first + 1;
    return n;
}

void JournalParser::feed(std::string_view bytes) {
    if (failure_)
        throw *failure_;
    if (!skipCause_.empty()) {
        const std::size_t lf = bytes.find('\n');
        skippedEmpty_ += zeros(bytes.substr(0, lf));
        if (lf == std::string_view::npos) {
            skippedBytes_ += bytes.size();
            return;
        }
        skippedBytes_ += lf + 1;
        bytes.remove_prefix(lf + 1);
        ++lineNumber_;
        const std::uint64_t skipped = skippedBytes_;
        endSkippedLine();
        if (!stopped_)
            usedBytes_ += skipped;
    }
    pending_.append(bytes.data(), bytes.size());
    std::size_t start = 0;
    for (;;) {
        // Only bytes not yet looked at: a line that comes in many pieces costs linear time.
        const std::size_t lf = pending_.find('\n', std::max(start, scanned_));
        if (lf == std::string::npos)
            break;
        ++lineNumber_;
        const std::size_t bytes = lf + 1 - start;
        const std::string_view line = std::string_view(pending_).substr(start, lf - start);
        if (stopped_ && !takeLateW(line)) {
            damage_.stretches.back().last = lineNumber_;
            damage_.stretches.back().bytes += bytes;
        } else if (!stopped_) {
            const std::size_t rowsBefore = contents_.mcuRows.size() + contents_.smRows.size();
            try {
                if (line.size() > maxLineBytes)
                    fault("line longer than " + std::to_string(maxLineBytes) + " bytes");
                parseLine(line);
                if (contents_.mcuRows.size() + contents_.smRows.size() != rowsBefore)
                    damage_.rowLineBytes += bytes;
            } catch (const LineFault& f) {
                if (tolerance_ == Tolerance::Strict || !contents_.hasHeader)
                    rejectLine(f.cause);
                noteDamage(f.cause, bytes);
            }
            if (!stopped_)
                usedBytes_ += bytes;
        }
        start = lf + 1;
    }
    pending_.erase(0, start);
    scanned_ = pending_.size();
    if (pending_.size() > maxLineBytes)
        skipLine("line longer than " + std::to_string(maxLineBytes) + " bytes", 0);
}

void JournalParser::finish() {
    if (skipCause_.empty())
        return;
    // A line skipped up to the end is damage too, though no LF ends it (not a torn short line).
    ++lineNumber_;
    endSkippedLine();
}

void JournalParser::endSkippedLine() {
    const std::uint64_t data = skippedBytes_ - skippedEmpty_; // zeros held no row
    const std::string cause = std::move(skipCause_);
    skipCause_.clear();
    if (stopped_) {
        damage_.stretches.back().last = lineNumber_;
        damage_.stretches.back().bytes += data;
    } else {
        noteDamage(cause, data);
    }
}

void JournalParser::feedHole(std::uint64_t bytes) {
    if (failure_)
        throw *failure_;
    if (bytes > 0)
        skipLine("a hole of " + std::to_string(bytes) + " bytes (no data on the disk)", bytes);
}

void JournalParser::skipLine(const std::string& cause, std::uint64_t hole) {
    if (tolerance_ == Tolerance::Strict || !contents_.hasHeader) {
        ++lineNumber_;
        rejectLine(cause);
    }
    if (skipCause_.empty()) {
        skipCause_ = cause;
        skippedBytes_ = skippedEmpty_ = 0;
    }
    skippedBytes_ += pending_.size() + hole;
    skippedEmpty_ += hole + zeros(pending_);
    pending_.clear();
    scanned_ = 0;
}

bool JournalParser::takeLateW(std::string_view line) {
    // A version 1 journal after its damage: recovery's own W lines, appended after the damage,
    // still count, so a recovery run again places no row twice.
    if (line.size() < 2 || line[0] != 'W' || line[1] != ' ')
        return false;
    try {
        stopped_ = false;
        parseLine(line);
    } catch (const LineFault&) {
        stopped_ = true;
        return false;
    }
    stopped_ = true;
    return true;
}

std::int64_t Damage::rowsLost(std::int64_t rows) const {
    if (rows <= 0 || rowLineBytes == 0)
        return lines();
    const double mean = double(rowLineBytes) / double(rows);
    std::int64_t n = 0;
    for (const Stretch& s : stretches)
        n += std::llround(double(s.bytes) / mean);
    return n;
}

void JournalParser::noteDamage(const std::string& cause, std::uint64_t bytes) {
    if (damage_.stretches.empty())
        damage_.firstCause = "line " + std::to_string(lineNumber_) + ": " + cause;
    if (!damage_.stretches.empty() && damage_.stretches.back().last == lineNumber_ - 1) {
        damage_.stretches.back().last = lineNumber_;
        damage_.stretches.back().bytes += bytes;
    } else {
        damage_.stretches.push_back({lineNumber_, lineNumber_, bytes});
    }
    // Without a checksum nothing after a bad line can be trusted.
    stopped_ = contents_.version < 2;
}

void JournalParser::rejectLine(const std::string& cause) {
    failure_.emplace(lineNumber_, cause);
    pending_.clear();
    skipCause_.clear();
    throw *failure_;
}

void JournalParser::parseHeader(std::string_view line) {
    const auto start = splitFields(line, 3);
    if (start[0] != "varnholt-journal")
        fault("missing header (a journal starts with \"varnholt-journal\")");
    if (start.size() < 2 || (start[1] != "1" && start[1] != "2" && start[1] != "3"))
        fault("unknown journal version " + std::string(start.size() < 2 ? "(none)" : start[1]));
    const int version = start[1][0] - '0';
    const std::size_t count = std::size_t(version) + 3;
    const auto fields = splitFields(version == 1 ? line : checkedBody(line), count + 1);
    if (fields.size() != count)
        fault("header has " + std::to_string(fields.size()) + " fields, not " + std::to_string(count));
    Kind kind = Kind::McuData;
    if (fields[2] == "McuData")
        kind = Kind::McuData;
    else if (fields[2] == "SmData")
        kind = Kind::SmData;
    else
        fault("unknown journal kind " + std::string(fields[2]));
    contents_.kind = kind;
    contents_.version = version;
    contents_.stem = std::string(fields[3]);
    contents_.bootId = version == 1 || fields[4] == "-" ? std::string() : std::string(fields[4]);
    contents_.journalId = version >= 3 ? std::string(fields[5]) : std::string();
    contents_.hasHeader = true;
}

void JournalParser::parseLine(std::string_view whole) {
    if (whole.empty())
        fault("empty line");
    if (!contents_.hasHeader) {
        parseHeader(whole);
        return;
    }
    std::string_view line =
        contents_.version >= 2 ? checkedBody(whole, contents_.journalId) : whole;
    // Version 3: the record number after the tag, one more than the last record's. A line
    // out of its place (repeated, swapped, or cut from elsewhere of this journal) is damage;
    // past damage the numbers may jump (the damaged lines had theirs).
    std::string numberless;
    std::int64_t record = 0;
    if (contents_.version >= 3) {
        const std::size_t tagEnd = line.find(' ');
        const std::size_t numberEnd =
            tagEnd == std::string_view::npos ? tagEnd : line.find(' ', tagEnd + 1);
        if (numberEnd == std::string_view::npos)
            fault("no record number");
        record = integerField<std::int64_t>(line.substr(tagEnd + 1, numberEnd - tagEnd - 1),
                                            "record number", 1);
        if (record <= contents_.lastRecord ||
            (tolerance_ == Tolerance::Strict && record != contents_.lastRecord + 1))
            fault("record " + std::to_string(record) + " out of place (after record " +
                  std::to_string(contents_.lastRecord) + ")");
        numberless = std::string(line.substr(0, tagEnd)) + std::string(line.substr(numberEnd));
        line = numberless;
    }
    // Version 2 has the boot clock after the wall clock: every later field moves one on.
    const std::size_t t = contents_.version >= 2 ? 1 : 0;
    const auto bootTime = [&](const std::vector<std::string_view>& f) {
        return t ? bootTimeField(f[2]) : std::int64_t(-1);
    };
    const std::size_t space = line.find(' ');
    const std::string_view tag = line.substr(0, space);
    const bool sm = contents_.kind == Kind::SmData;
    if (tag == "F") {
        if (sm)
            fault("F line in an SmData journal");
        const auto f = splitFields(line, 35 + t);
        expectFields(f, 34 + t, "F");
        McuRow row{integerField<std::int64_t>(f[1], "time"), {}, bootTime(f)};
        for (std::size_t i = 0; i < row.words.size(); ++i)
            row.words[i] = integerField<std::int16_t>(f[2 + t + i], "word");
        contents_.mcuRows.push_back(row);
    } else if (tag == "S") {
        if (!sm)
            fault("S line in an McuData journal");
        const auto f = splitFields(line, 8 + t);
        expectFields(f, 7 + t, "S");
        contents_.smRows.push_back(SmRow{integerField<std::int64_t>(f[1], "time"),
                                         integerField<int>(f[2 + t], "test case", 0, 4),
                                         integerField<int>(f[3 + t], "step", 1),
                                         integerField<std::int64_t>(f[4 + t], "time stamp"),
                                         doubleField(f[5 + t], "cell voltage"),
                                         doubleField(f[6 + t], "current"), bootTime(f)});
    } else if (tag == "P") {
        if (!sm)
            fault("P line in an McuData journal");
        const auto f = splitFields(line, 5 + t);
        if (f.size() != 5 + t)
            fault("P line has " + std::to_string(f.size()) + " fields, not " + std::to_string(4 + t) +
                  " and a description");
        contents_.steps.push_back(StepStart{integerField<std::int64_t>(f[1], "time"),
                                            integerField<int>(f[2 + t], "test case", 0, 4),
                                            integerField<int>(f[3 + t], "step", 1),
                                            std::string(f[4 + t]), bootTime(f)});
    } else if (tag == "E") {
        if (!sm)
            fault("E line in an McuData journal");
        const auto f = splitFields(line, 4 + t);
        expectFields(f, 3 + t, "E");
        if (f[2 + t] != "finished" && f[2 + t] != "ended" && f[2 + t] != "failed")
            fault("unknown test end " + std::string(f[2 + t]));
        contents_.end =
            TestEnd{integerField<std::int64_t>(f[1], "time"), std::string(f[2 + t]), bootTime(f)};
        endTaken_ = false;
    } else if (tag == "W") {
        const auto f = splitFields(line, 4 + t);
        expectFields(f, 4 + t, "W");
        const std::int64_t held =
            static_cast<std::int64_t>(sm ? contents_.smRows.size() : contents_.mcuRows.size());
        Placed placed{integerField<std::int64_t>(f[1], "time"),
                      integerField<std::int64_t>(f[2 + t], "row count", 0), std::string(f[3 + t]),
                      bootTime(f)};
        if (placed.rows > held && tolerance_ == Tolerance::LineByLine && damage_.any())
            placed.rows = held;
        if (placed.rows > held)
            fault("W line covers " + std::to_string(placed.rows) + " rows, the journal holds " +
                  std::to_string(held));
        if (placed.file.find('/') != std::string::npos)
            fault("W line names a file outside the journal's folder: " + placed.file);
        contents_.placed = std::move(placed);
        placedFresh_ = true;
    } else if (tag == "varnholt-journal") {
        fault("second header");
    } else {
        fault("unknown tag " + std::string(tag));
    }
    if (record > 0)
        contents_.lastRecord = record;
}

JournalParser::Contents JournalParser::takeNew() {
    Contents fresh = contents_.headerOnly();
    fresh.mcuRows.assign(contents_.mcuRows.begin() + static_cast<std::ptrdiff_t>(takenMcu_),
                         contents_.mcuRows.end());
    fresh.smRows.assign(contents_.smRows.begin() + static_cast<std::ptrdiff_t>(takenSm_),
                        contents_.smRows.end());
    fresh.steps.assign(contents_.steps.begin() + static_cast<std::ptrdiff_t>(takenSteps_),
                       contents_.steps.end());
    takenMcu_ = contents_.mcuRows.size();
    takenSm_ = contents_.smRows.size();
    takenSteps_ = contents_.steps.size();
    if (contents_.end && !endTaken_)
        fresh.end = contents_.end;
    endTaken_ = true;
    if (placedFresh_)
        fresh.placed = contents_.placed;
    placedFresh_ = false;
    return fresh;
}

} // namespace journal
