#pragma once
// Reading a journal: the append-only text file a log keeps beside itself while it runs, so that
// rows taken before a crash can be written to a workbook at the next start.
//
// Format 3 (what is written): format 2's lines, the header with a fifth field <journal-id> (32 hex
// digits, new for each journal), every later line with its record number after the tag
// ("F <n> <wall_ms> ...", 1 for the line after the header, one more for each line), and the
// checksum of every later line over <journal-id> followed by the line: a line repeated, swapped or
// taken from another journal does not hold.
// Format 2 (one LF-ended line per record, fields separated by one space):
//   varnholt-journal 2 <McuData|SmData> <stem> <boot-id> *<crc>        header, line 1
//   F <wall_ms> <boot_ms> <w1> ... <w32> *<crc>                           McuData row (32 signed 16-bit words)
//   P <wall_ms> <boot_ms> <case> <step> <description...> *<crc>           SmData: a test step begins
//   S <wall_ms> <boot_ms> <case> <step> <t_s> <vcell_mV> <icell_mA> *<crc> SmData row
//   E <wall_ms> <boot_ms> <finished|ended|failed> *<crc>                  SmData: the test ended
//   W <wall_ms> <boot_ms> <rows> <file> *<crc>                            rows 1..rows are placed
// wall_ms: the wall clock (ms since the Unix epoch); boot_ms: CLOCK_BOOTTIME in ms (-1 unknown) of
// the boot named in the header ("-" unknown). *<crc>: every line ends in a space, '*' and zlib's
// CRC-32 of the bytes before that space as 8 lowercase hex digits, so a line's last 10 bytes are
// always its checksum (a description may hold spaces and even "*").
// <case>: the built-in test case 1..4, or 0 for a plan (planTag.h: its name is in the P lines).
// Format 1, still read: the same lines without <boot-id>, <boot_ms> and the checksum. Formats 1
// and 2 are read as they are.
//
// Each line is checked whole before it changes contents(). A strict read (the follower's feed)
// refuses the journal at its first bad line; a line-by-line read (recovery) keeps every line
// that holds and notes the damaged ones (see Tolerance). The parser is pure C++ and owned by one
// thread at a time; it keeps no file open.
// The one description of this format: docs/file-formats.md, "Journals".

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace journal {

enum class Kind { McuData, SmData };

// boottime_ms is -1 in version 1 journals (and where the writer did not know it).
struct McuRow {
    std::int64_t wallClock_ms;
    std::array<std::int16_t, 32> words;
    std::int64_t boottime_ms = -1;
};

struct SmRow {
    std::int64_t wallClock_ms;
    int testCase;
    int step;
    std::int64_t timeStamp_s;
    double vcell_mV;
    double icell_mA;
    std::int64_t boottime_ms = -1;
};

struct StepStart {
    std::int64_t wallClock_ms;
    int testCase;
    int step;
    std::string description;
    std::int64_t boottime_ms = -1;
};

struct TestEnd {
    std::int64_t wallClock_ms;
    std::string how; // "finished", "ended" or "failed"
    std::int64_t boottime_ms = -1;
};

// What an SmData journal without its E line means at the bench, in the operator's words: the
// recovery's status text and the viewer say the same.
extern const char* const testDidNotEndText;

struct Placed {
    std::int64_t wallClock_ms;
    std::int64_t rows;
    std::string file;
    std::int64_t boottime_ms = -1;
};

// A line that does not parse. lineNumber() is 1-based; 0 when the file itself could not be read.
class JournalError : public std::runtime_error {
public:
    JournalError(std::int64_t lineNumber, const std::string& cause);
    std::int64_t lineNumber() const { return lineNumber_; }
    const std::string& cause() const { return cause_; }

private:
    std::int64_t lineNumber_;
    std::string cause_;
};

// How a read meets a line that does not parse or whose checksum fails. The header (line 1) must
// always hold: without it the kind and the workbook name are unknown.
enum class Tolerance {
    Strict,     // the journal is unreadable from that line on (JournalError)
    LineByLine, // version 2: the line is noted as damaged and the lines after it are read on;
                // version 1 (no checksum to find where good lines start again): the lines
                // before it are kept, it and every line after it are noted and not read
};

// The lines a line-by-line read passed over: whole (LF-ended) lines, numbered from 1.
struct Damage {
    struct Stretch {
        std::int64_t first;
        std::int64_t last;
        std::uint64_t bytes; // with their LFs; in a line skipped (too long, or with a hole) its
                             // hole and its zeros not counted: no row was there
    };
    std::vector<Stretch> stretches; // runs of damaged lines, in file order
    std::string firstCause;         // "line N: why" of the first of them
    std::uint64_t rowLineBytes = 0; // the whole row lines read (F, S), with their LFs
    bool any() const { return !stretches.empty(); }
    std::int64_t lines() const;     // damaged lines in all
    // The rows the damaged stretches most likely held: each stretch's bytes over the mean length
    // of the row lines read (`rows` of them), rounded; a lost line feed holds two rows, appended
    // garbage none. An estimate: what the damage took cannot be read.
    std::int64_t rowsLost(std::int64_t rows) const;
};

// Incremental parser: feed() any bytes as they grow (a followed file). Whole lines are parsed and
// appended to contents(); a partial last line waits for the next feed(). A bad line (one that
// does not parse, or whose checksum fails) throws JournalError; after that every feed() throws
// the same error again (the journal is unreadable). Under Tolerance::LineByLine only a bad
// header throws; other bad lines go to damage(). A W line that covers more rows than were read
// before it counts, after damage, as covering all of them (the damage took rows it counted).
class JournalParser {
public:
    explicit JournalParser(Tolerance tolerance = Tolerance::Strict) : tolerance_(tolerance) {}

    struct Contents {
        Kind kind = Kind::McuData;
        int version = 0;    // from the header: 1 or 2
        std::string stem;
        std::string bootId; // the boot of the boot_ms times; empty for version 1 or unknown
        std::string journalId;       // version 3: the header's id, which every line's checksum covers
        std::int64_t lastRecord = 0; // version 3: the number of the last line taken
        std::vector<McuRow> mcuRows;
        std::vector<SmRow> smRows;
        std::vector<StepStart> steps;
        std::optional<TestEnd> end;
        std::optional<Placed> placed; // the last W line
        bool hasHeader = false;
        // The header's fields (kind, version, stem, boot id, hasHeader) without any row or event.
        Contents headerOnly() const {
            Contents out;
            out.kind = kind;
            out.version = version;
            out.stem = stem;
            out.bootId = bootId;
            out.journalId = journalId;
            out.lastRecord = lastRecord;
            out.hasHeader = hasHeader;
            return out;
        }
    };

    void feed(std::string_view bytes);
    // `bytes` that hold no data on the disk (a hole in a sparse file, found by seeking): never
    // read as zeros. Strict: the journal is unreadable there; LineByLine: the line the hole is
    // in, up to the next LF, is one damaged line.
    void feedHole(std::uint64_t bytes);
    // The input ended: a line being skipped (too long, or with a hole) is noted as damage.
    void finish();
    const Contents& contents() const { return contents_; }
    // Rows and events parsed since the last takeNew(), with the header's kind, version, stem,
    // boot id and hasHeader; end and placed are set only when their line came since the last takeNew().
    Contents takeNew();
    // Moves everything parsed out of the parser (for a one-pass read of a whole file).
    Contents release() { return std::move(contents_); }
    // Whole lines parsed so far.
    std::int64_t lineCount() const { return lineNumber_; }
    // Bytes of a partial last line waiting for its LF.
    std::size_t pendingBytes() const { return pending_.size(); }
    const Damage& damage() const { return damage_; }
    // Bytes fed whose lines the contents come from: every whole line, or under LineByLine in
    // version 1 the lines before the first damaged one.
    std::uint64_t usedBytes() const { return usedBytes_; }

private:
    void parseLine(std::string_view line);
    void parseHeader(std::string_view line);
    // A line that failed: the journal is unreadable from here on. The one place that decides
    // what a bad line costs.
    [[noreturn]] void rejectLine(const std::string& cause);
    // Under LineByLine: notes the line that failed (`bytes` long with its LF).
    void noteDamage(const std::string& cause, std::uint64_t bytes);
    // A version 1 journal after its damage: takes `line` when it is a W line that parses.
    bool takeLateW(std::string_view line);
    // The skipped line ends (lineNumber_ is its number): noted as damage.
    void endSkippedLine();
    // Under LineByLine: the current line is damaged whatever follows (too long, or a hole of
    // `hole` bytes in it); its bytes are counted, not kept, up to its LF.
    void skipLine(const std::string& cause, std::uint64_t hole);

    const Tolerance tolerance_;
    Damage damage_;
    bool stopped_ = false; // version 1 after its first damaged line: lines are only counted
    std::uint64_t usedBytes_ = 0;
    Contents contents_;
    std::string pending_;
    std::size_t scanned_ = 0;         // bytes of pending_ known to hold no LF
    std::string skipCause_;           // set while the current line is being skipped
    std::uint64_t skippedBytes_ = 0;  // of that line so far
    std::uint64_t skippedEmpty_ = 0;  // of them in holes, or zeros (around a hole)
    std::int64_t lineNumber_ = 0;
    std::optional<JournalError> failure_;
    std::size_t takenMcu_ = 0;
    std::size_t takenSm_ = 0;
    std::size_t takenSteps_ = 0;
    bool endTaken_ = false;
    bool placedFresh_ = false;
};

// The longest line a journal may hold: far above any row or step line, so that a line that
// never ends (a file of garbage, a torn write) costs bounded memory.
constexpr std::size_t maxLineBytes = std::size_t(64) << 10;

// Feeds `parser` from `fd`'s current offset with up to `maxBytes` bytes (0: to the end) through
// `buffer`, holes found by seeking and fed as holes; the offset moves on by what was taken.
// True when the end of the file was reached. Throws JournalError (line 0) when it cannot be read,
// or what feed() throws.
bool feedFromDescriptor(int fd, JournalParser& parser, std::vector<char>& buffer,
                        std::uint64_t maxBytes = 0);

// Reads a whole journal file; a last line without LF (torn by a crash) is ignored. Throws
// JournalError when the file cannot be read or a line does not parse.
JournalParser::Contents readJournal(const std::string& path);

// A whole journal read with a tolerance: what it holds, the lines passed over, and how many of
// its leading bytes those contents come from (the rest is a torn last line, or in a damaged
// version 1 journal everything from its first bad line on).
struct JournalRead {
    JournalParser::Contents contents;
    Damage damage;
    std::uint64_t usedBytes = 0;
};
// Throws JournalError when the file cannot be read or (LineByLine) its header does not hold.
JournalRead readJournal(const std::string& path, Tolerance tolerance);
JournalRead readJournalBytes(std::string_view bytes, Tolerance tolerance);
// The same from an open descriptor, from its start.
JournalRead readJournal(int fd, Tolerance tolerance);

// Text of a journal kind as it stands in the header ("McuData", "SmData").
const char* kindName(Kind kind);

// The checksum that ends a version 2 or 3 line: zlib's CRC-32 of `identity` followed by `body`
// (the line before " *"), as 8 lowercase hex digits. `identity`: in version 3 the journal's id
// for every line after the header, else empty.
std::string lineChecksum(std::string_view body, std::string_view identity = {});

} // namespace journal
