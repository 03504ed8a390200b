#include "journalParser.h"
#include "planTag.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <unistd.h>
#include <fstream>
#include <gtest/gtest.h>

using namespace journal;

namespace {

std::string mcuLine(std::int64_t ms, int first) {
    std::string line = "F " + std::to_string(ms);
    for (int i = 0; i < 32; ++i)
        line += " " + std::to_string(first + i);
    return line + "\n";
}

const std::string smJournal =
    "varnholt-journal 1 SmData 2026-12-24-21-45-SmData\n"
    "P 1798148700000 2 1 constant current 1860 mA until 4350 mV\n"
    "S 1798148700100 2 1 0 3712.4 1860\n"
    "S 1798148701100 2 1 1 3712.5 1859.75\n"
    "P 1798148702000 2 2 rest 600 s\n"
    "S 1798148702100 2 2 2 4349.9 -0.001\n"
    "E 1798148703000 ended\n"
    "W 1798148704000 3 2026-12-24-21-45-SmData.xlsx\n";

// A line that must be refused, and a part of the cause it must give.
struct BadLine {
    const char* name;
    std::string line;
    const char* causePart;
};

// A version 2 line: the body, " *" and its checksum.
std::string sealed(const std::string& body) {
    return body + " *" + lineChecksum(body) + "\n";
}

const std::string smJournal2 =
    sealed("varnholt-journal 2 SmData 2026-12-24-21-45-SmData 6c0b2d7e-95b1-4f43-9d3a-0b8e5a1c2f10") +
    sealed("P 1798148700000 86400000 2 1 constant current 1860 mA until 4350 mV") +
    sealed("S 1798148700100 86400100 2 1 0 3712.4 1860") +
    sealed("S 1798148701100 86401100 2 1 1 3712.5 1859.75") +
    sealed("P 1798148702000 -1 2 2 rest 600 s *deadbeef *") +
    sealed("S 1798148702100 86402100 2 2 2 4349.9 -0.001") +
    sealed("E 1798148703000 86403000 ended") +
    sealed("W 1798148704000 86404000 3 2026-12-24-21-45-SmData.xlsx");

std::string writeFile(const QTemporaryDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace

TEST(JournalParser, WholeSmJournal) {
    JournalParser p;
    p.feed(smJournal);
    const auto& c = p.contents();
    ASSERT_TRUE(c.hasHeader);
    EXPECT_EQ(c.kind, Kind::SmData);
    EXPECT_EQ(c.stem, "2026-12-24-21-45-SmData");
    ASSERT_EQ(c.steps.size(), 2u);
    EXPECT_EQ(c.steps[0].description, "constant current 1860 mA until 4350 mV");
    EXPECT_EQ(c.steps[1].testCase, 2);
    EXPECT_EQ(c.steps[1].step, 2);
    EXPECT_EQ(c.steps[1].description, "rest 600 s");
    ASSERT_EQ(c.smRows.size(), 3u);
    EXPECT_EQ(c.smRows[1].wallClock_ms, 1798148701100);
    EXPECT_EQ(c.smRows[1].timeStamp_s, 1);
    EXPECT_EQ(c.smRows[1].vcell_mV, 3712.5);
    EXPECT_EQ(c.smRows[1].icell_mA, 1859.75);
    EXPECT_EQ(c.smRows[2].step, 2);
    EXPECT_EQ(c.smRows[2].icell_mA, -0.001);
    ASSERT_TRUE(c.end);
    EXPECT_EQ(c.end->how, "ended");
    ASSERT_TRUE(c.placed);
    EXPECT_EQ(c.placed->rows, 3);
    EXPECT_EQ(c.placed->file, "2026-12-24-21-45-SmData.xlsx");
    EXPECT_TRUE(c.mcuRows.empty());
}

TEST(JournalParser, APlanIsTestCaseZeroAndItsStepsNameIt) {
    JournalParser p;
    p.feed("varnholt-journal 1 SmData s\nP 1 0 1 rest 10 s, output off # plan short cycle\nS 2 0 1 0 1 2\n"
           "P 3 0 2 rest 20 s, output off\n");
    const auto& c = p.contents();
    ASSERT_EQ(c.steps.size(), 2u);
    EXPECT_EQ(c.steps[0].testCase, 0);
    ASSERT_EQ(c.smRows.size(), 1u);
    EXPECT_EQ(c.smRows[0].testCase, 0);
    const PlanTagged tagged = splitPlanName(c.steps[0].description);
    EXPECT_EQ(tagged.words, "rest 10 s, output off");
    EXPECT_EQ(tagged.planName, "short cycle");
    EXPECT_EQ(splitPlanName(c.steps[1].description).planName, "");
    EXPECT_EQ(withPlanName("rest 10 s, output off", "a\nb"), "rest 10 s, output off # plan a?b");
    EXPECT_EQ(withPlanName("rest 10 s, output off", ""), "rest 10 s, output off");
}

TEST(JournalParser, ChecksumIsZlibCrc32) {
    EXPECT_EQ(lineChecksum("123456789"), "cbf43926"); // the CRC-32 check value
    EXPECT_EQ(lineChecksum(""), "00000000");
    EXPECT_EQ(lineChecksum("E 1798148703000 86403000 ended"), "2d88945b");
}

TEST(JournalParser, Version1HasNoBootClock) {
    JournalParser p;
    p.feed(smJournal);
    const auto& c = p.contents();
    EXPECT_EQ(c.version, 1);
    EXPECT_EQ(c.bootId, "");
    for (const auto& r : c.smRows)
        EXPECT_EQ(r.boottime_ms, -1);
    EXPECT_EQ(c.steps[0].boottime_ms, -1);
    EXPECT_EQ(c.end->boottime_ms, -1);
    EXPECT_EQ(c.placed->boottime_ms, -1);
}

TEST(JournalParser, WholeVersion2SmJournal) {
    JournalParser p;
    p.feed(smJournal2);
    const auto& c = p.contents();
    EXPECT_EQ(c.version, 2);
    EXPECT_EQ(c.kind, Kind::SmData);
    EXPECT_EQ(c.stem, "2026-12-24-21-45-SmData");
    EXPECT_EQ(c.bootId, "6c0b2d7e-95b1-4f43-9d3a-0b8e5a1c2f10");
    ASSERT_EQ(c.steps.size(), 2u);
    EXPECT_EQ(c.steps[0].description, "constant current 1860 mA until 4350 mV");
    EXPECT_EQ(c.steps[0].boottime_ms, 86400000);
    // A description may hold spaces and things that look like a checksum.
    EXPECT_EQ(c.steps[1].description, "rest 600 s *deadbeef *");
    EXPECT_EQ(c.steps[1].boottime_ms, -1);
    EXPECT_EQ(c.steps[1].step, 2);
    ASSERT_EQ(c.smRows.size(), 3u);
    EXPECT_EQ(c.smRows[1].wallClock_ms, 1798148701100);
    EXPECT_EQ(c.smRows[1].boottime_ms, 86401100);
    EXPECT_EQ(c.smRows[1].testCase, 2);
    EXPECT_EQ(c.smRows[1].timeStamp_s, 1);
    EXPECT_EQ(c.smRows[1].vcell_mV, 3712.5);
    EXPECT_EQ(c.smRows[1].icell_mA, 1859.75);
    EXPECT_EQ(c.smRows[2].icell_mA, -0.001);
    ASSERT_TRUE(c.end);
    EXPECT_EQ(c.end->how, "ended");
    EXPECT_EQ(c.end->boottime_ms, 86403000);
    ASSERT_TRUE(c.placed);
    EXPECT_EQ(c.placed->rows, 3);
    EXPECT_EQ(c.placed->file, "2026-12-24-21-45-SmData.xlsx");
    EXPECT_EQ(c.placed->boottime_ms, 86404000);
    // takeNew carries the header's version and boot id.
    JournalParser q;
    q.feed(smJournal2);
    const auto fresh = q.takeNew();
    EXPECT_EQ(fresh.version, 2);
    EXPECT_EQ(fresh.bootId, c.bootId);
}

TEST(JournalParser, Version2McuJournalAndTornLastLine) {
    QTemporaryDir dir;
    std::string f1 = "F 1000 5000", f2 = "F 1005 5005";
    for (int i = 0; i < 32; ++i) {
        f1 += " " + std::to_string(i - 32768);
        f2 += " " + std::to_string(32767 - i);
    }
    const std::string whole = sealed("varnholt-journal 2 McuData x-McuData -") + sealed(f1) + sealed(f2);
    // A torn last line is ignored even where its cut leaves what looks like a whole line.
    for (const std::string& torn : {sealed(f1).substr(0, 30), sealed(f1).substr(0, sealed(f1).size() - 1)}) {
        const auto c = readJournal(writeFile(dir, "m.journal", whole + torn));
        EXPECT_EQ(c.version, 2);
        EXPECT_EQ(c.bootId, "") << "\"-\" is an unknown boot";
        ASSERT_EQ(c.mcuRows.size(), 2u);
        EXPECT_EQ(c.mcuRows[0].boottime_ms, 5000);
        EXPECT_EQ(c.mcuRows[0].words[0], -32768);
        EXPECT_EQ(c.mcuRows[1].wallClock_ms, 1005);
        EXPECT_EQ(c.mcuRows[1].boottime_ms, 5005);
        EXPECT_EQ(c.mcuRows[1].words[31], 32736);
    }
}

TEST(JournalParser, Version2LineThatFailsItsChecksumIsRefused) {
    const std::string good = "S 1798148700100 86400100 2 1 0 3712.4 1860";
    const std::string goodLine = sealed(good);
    std::string flipped = goodLine;
    flipped[20] ^= 0x01; // one bit of the boot time: 86400100 becomes 86401100, still a number
    std::string flippedSum = goodLine;
    flippedSum[flippedSum.size() - 2] = flippedSum[flippedSum.size() - 2] == '0' ? '1' : '0';
    std::string upper = goodLine;
    for (std::size_t i = upper.size() - 9; i < upper.size() - 1; ++i)
        upper[i] = char(std::toupper(static_cast<unsigned char>(upper[i])));
    const BadLine cases[] = {
        {"a flipped byte", flipped, "checksum mismatch"},
        {"a flipped checksum digit", flippedSum, "checksum mismatch"},
        {"another line's checksum", good + " *" + lineChecksum("S 1") + "\n", "checksum mismatch"},
        {"uppercase hex", upper, "lowercase"},
        {"no checksum", good + "\n", "no checksum"},
        {"short checksum", good + " *1234567\n", "checksum"},
        {"two spaces before", good + "  *" + lineChecksum(good + " ") + "\n", "empty field"},
        {"a version 1 line", "S 1 1 1 0 1 2\n", "checksum"},
        {"boot time below -1", sealed("S 1 -2 2 1 0 1 2"), "boot time"},
        {"version 1 fields", sealed("S 1 2 1 0 1 2"), "fields"},
        {"P without description", sealed("P 1 2 1 1"), "description"},
        {"torn and rejoined", goodLine.substr(0, 20) + "\n", "checksum"},
    };
    const std::string header = sealed("varnholt-journal 2 SmData s -");
    for (const auto& c : cases) {
        JournalParser p;
        try {
            p.feed(header + goodLine + c.line + goodLine);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const JournalError& e) {
            EXPECT_EQ(e.lineNumber(), 3) << c.name;
            EXPECT_NE(e.cause().find(c.causePart), std::string::npos) << c.name << ": " << e.cause();
        }
        // The good line before it was kept, nothing of the bad one.
        EXPECT_EQ(p.contents().smRows.size(), 1u) << c.name;
        EXPECT_THROW(p.feed(goodLine), JournalError) << c.name;
    }
    // A damaged header.
    std::string badHeader = header;
    badHeader[3] = 'N';
    JournalParser p;
    EXPECT_THROW(p.feed(badHeader), JournalError);
    EXPECT_FALSE(p.contents().hasHeader);
}

TEST(JournalParser, WholeMcuJournalFromFile) {
    QTemporaryDir dir;
    const std::string text = "varnholt-journal 1 McuData 2026-12-24-21-45-McuData\n" +
                             mcuLine(1000, -32768) + mcuLine(1005, 32736);
    const auto c = readJournal(writeFile(dir, "a.journal", text));
    EXPECT_EQ(c.kind, Kind::McuData);
    ASSERT_EQ(c.mcuRows.size(), 2u);
    EXPECT_EQ(c.mcuRows[0].wallClock_ms, 1000);
    EXPECT_EQ(c.mcuRows[0].words[0], -32768);
    EXPECT_EQ(c.mcuRows[0].words[31], -32737);
    EXPECT_EQ(c.mcuRows[1].words[31], 32767);
    EXPECT_FALSE(c.placed);
}

TEST(JournalParser, TornLastLineIgnored) {
    QTemporaryDir dir;
    const std::string whole = "varnholt-journal 1 McuData x\n" + mcuLine(1, 0) + mcuLine(2, 0);
    const std::string torn = mcuLine(3, 0).substr(0, 40);
    const auto c = readJournal(writeFile(dir, "torn.journal", whole + torn));
    ASSERT_EQ(c.mcuRows.size(), 2u);
    EXPECT_EQ(c.mcuRows[1].wallClock_ms, 2);
}

TEST(JournalParser, LineSplitAcrossFeeds) {
    const std::string text = smJournal;
    // Every split point, including inside a number and right before an LF.
    for (std::size_t cut = 1; cut < text.size(); cut += 7) {
        JournalParser p;
        p.feed(std::string_view(text).substr(0, cut));
        const std::size_t before = p.contents().smRows.size();
        p.feed(std::string_view(text).substr(cut));
        EXPECT_EQ(p.contents().smRows.size(), 3u) << "cut " << cut;
        EXPECT_LE(before, 3u);
        EXPECT_EQ(p.contents().smRows[0].vcell_mV, 3712.4) << "cut " << cut;
        EXPECT_EQ(p.pendingBytes(), 0u);
    }
    JournalParser p;
    p.feed("varnholt-journal 1 SmData s\nS 5 1 1 0 37");
    EXPECT_TRUE(p.contents().smRows.empty());
    EXPECT_GT(p.pendingBytes(), 0u);
    p.feed("12.5 -3\n");
    ASSERT_EQ(p.contents().smRows.size(), 1u);
    EXPECT_EQ(p.contents().smRows[0].vcell_mV, 3712.5);
}

TEST(JournalParser, TakeNewGivesOnlyFreshRecords) {
    JournalParser p;
    p.feed("varnholt-journal 1 SmData s\nP 1 1 1 rest 10 s\nS 2 1 1 0 1 2\n");
    auto first = p.takeNew();
    EXPECT_EQ(first.stem, "s");
    EXPECT_EQ(first.steps.size(), 1u);
    EXPECT_EQ(first.smRows.size(), 1u);
    EXPECT_FALSE(first.end);
    p.feed("S 3 1 1 1 1 2\nS 4 1 1 2 1 2\nE 5 finished\n");
    auto second = p.takeNew();
    EXPECT_TRUE(second.steps.empty());
    ASSERT_EQ(second.smRows.size(), 2u);
    EXPECT_EQ(second.smRows[0].wallClock_ms, 3);
    ASSERT_TRUE(second.end);
    EXPECT_EQ(second.end->how, "finished");
    auto third = p.takeNew();
    EXPECT_TRUE(third.smRows.empty());
    EXPECT_FALSE(third.end);
    EXPECT_EQ(p.contents().smRows.size(), 3u);
}

TEST(JournalParser, BadLineInTheMiddleNamesItsLine) {
    const BadLine cases[] = {
        {"unknown tag", "X 1 2 3\n", "unknown tag X"},
        {"F line in SmData", mcuLine(1, 0), "F line in an SmData"},
        {"word count", "S 1 1 1 0 1\n", "fields"},
        {"not a number", "S 1 1 1 0 abc 2\n", "cell voltage"},
        {"nan", "S 1 1 1 0 nan 2\n", "finite"},
        {"test case out of range", "S 1 5 1 0 1 2\n", "test case"},
        {"test case below a plan's", "S 1 -1 1 0 1 2\n", "test case"},
        {"double space", "S 1 1 1  0 1 2\n", "empty field"},
        {"plus sign", "S +1 1 1 0 1 2\n", "time"},
        {"trailing CR", "S 1 1 1 0 1 2\r\n", "current"},
        {"empty line", "\n", "empty line"},
        {"unknown end", "E 1 vanished\n", "unknown test end"},
        {"W beyond rows", "W 1 99 a.xlsx\n", "covers 99"},
        {"W with folder", "W 1 1 ../a.xlsx\n", "outside"},
        {"P without description", "P 1 1 1\n", "description"},
        {"second header", "varnholt-journal 1 SmData s\n", "second header"},
    };
    for (const auto& c : cases) {
        JournalParser p;
        const std::string text = "varnholt-journal 1 SmData s\nS 1 1 1 0 1 2\n" + c.line +
                                 "S 2 1 1 1 1 2\n";
        try {
            p.feed(text);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const JournalError& e) {
            EXPECT_EQ(e.lineNumber(), 3) << c.name;
            EXPECT_NE(std::string(e.what()).find("line 3: "), std::string::npos) << c.name << ": " << e.what();
            EXPECT_NE(e.cause().find(c.causePart), std::string::npos) << c.name << ": " << e.cause();
        }
        // Unreadable stays unreadable.
        EXPECT_THROW(p.feed("S 3 1 1 2 1 2\n"), JournalError) << c.name;
    }
}

TEST(JournalParser, McuWordOutOfRange) {
    JournalParser p;
    std::string line = mcuLine(1, 32737); // last word 32768
    EXPECT_THROW(p.feed("varnholt-journal 1 McuData m\n" + line), JournalError);
}

TEST(JournalParser, MissingOrBadHeader) {
    const BadLine cases[] = {
        {"row first", "S 1 1 1 0 1 2\n", "missing header"},
        {"version", "varnholt-journal 3 SmData s\n", "version"},
        {"version 2 without checksum", "varnholt-journal 2 SmData s b\n", "checksum"},
        {"version 2 with the fields of 1", sealed("varnholt-journal 2 SmData s"), "fields"},
        {"kind", "varnholt-journal 1 Other s\n", "kind"},
        {"no stem", "varnholt-journal 1 SmData\n", "fields"},
    };
    for (const auto& c : cases) {
        JournalParser p;
        try {
            p.feed(c.line);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const JournalError& e) {
            EXPECT_EQ(e.lineNumber(), 1) << c.name;
            EXPECT_NE(e.cause().find(c.causePart), std::string::npos) << c.name << ": " << e.cause();
        }
    }
    // A file with nothing whole yet has no header and no error.
    JournalParser empty;
    empty.feed("varnholt-jou");
    EXPECT_FALSE(empty.contents().hasHeader);
}

TEST(JournalParser, UnreadableFileReported) {
    try {
        readJournal("/nonexistent-folder/x.journal");
        ADD_FAILURE() << "no error";
    } catch (const JournalError& e) {
        EXPECT_EQ(e.lineNumber(), 0);
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
}

// The line-by-line read: every line that holds, the damaged ones in runs, a W line that counted
// rows the damage took, and the bytes a recovery may keep; the header must still hold.
TEST(JournalParser, LineByLineReadKeepsEveryLineThatHolds) {
    const std::string header = sealed("varnholt-journal 2 McuData m-McuData -");
    std::vector<std::string> rows;
    for (int n = 0; n < 6; ++n) {
        std::string body = "F " + std::to_string(1000 + n) + " " + std::to_string(n);
        for (int i = 0; i < 32; ++i)
            body += " " + std::to_string(n + i);
        rows.push_back(sealed(body));
    }
    std::string broken = rows[1];
    broken[3] = '9'; // the wall clock changed: the checksum no longer holds
    const std::string text = header + rows[0] + broken + "F 1 2 3\n" + rows[3] + "garbage\n" +
                             rows[4] + sealed("W 2000 -1 6 m-McuData.xlsx") + rows[5].substr(0, 20);
    const JournalRead read = readJournalBytes(text, Tolerance::LineByLine);
    ASSERT_EQ(read.contents.mcuRows.size(), 3u);
    EXPECT_EQ(read.contents.mcuRows[0].words[0], 0);
    EXPECT_EQ(read.contents.mcuRows[1].words[0], 3);
    EXPECT_EQ(read.contents.mcuRows[2].words[0], 4);
    ASSERT_EQ(read.damage.stretches.size(), 2u);
    EXPECT_EQ(read.damage.stretches[0].first, 3);
    EXPECT_EQ(read.damage.stretches[0].last, 4);
    EXPECT_EQ(read.damage.stretches[0].bytes, broken.size() + 8);
    EXPECT_EQ(read.damage.stretches[1].first, 6);
    EXPECT_EQ(read.damage.stretches[1].last, 6);
    EXPECT_EQ(read.damage.lines(), 3);
    EXPECT_EQ(read.damage.firstCause.substr(0, 25), "line 3: checksum mismatch");
    EXPECT_EQ(read.damage.rowLineBytes, rows[0].size() + rows[3].size() + rows[4].size());
    ASSERT_TRUE(read.contents.placed);
    EXPECT_EQ(read.contents.placed->rows, 3);    // it said 6: three of them were in the damage
    EXPECT_EQ(read.usedBytes, text.size() - 20); // all but the torn last line
    // Strict, the same bytes are refused at the first damaged line.
    JournalParser strict;
    EXPECT_THROW(strict.feed(text), JournalError);

    // Version 1: the rows before its first bad line; the rest is not read, not even good rows.
    const std::string v1 =
        "varnholt-journal 1 McuData m-McuData\n" + mcuLine(1, 0) + "F x\n" + mcuLine(2, 1);
    const JournalRead old = readJournalBytes(v1, Tolerance::LineByLine);
    EXPECT_EQ(old.contents.mcuRows.size(), 1u);
    ASSERT_EQ(old.damage.stretches.size(), 1u);
    EXPECT_EQ(old.damage.stretches[0].first, 3);
    EXPECT_EQ(old.damage.stretches[0].last, 4);
    EXPECT_EQ(old.usedBytes, v1.find("F x"));

    // Without a header that holds nothing can be read.
    std::string badHeader = text;
    badHeader[5] = 'X';
    EXPECT_THROW(readJournalBytes(badHeader, Tolerance::LineByLine), JournalError);
}

// Journals far bigger than any log writes, as a crash, a full disk or another user may leave
// them: each is read through the descriptor reader in steps, and the line waiting for its end
// never holds more than one line's bound (what the reader keeps, whatever the file's size).
// A hole is found by seeking: it costs neither time nor memory, and is damage, not zeros.
TEST(JournalParser, BigJournalsAreReadInBoundedMemory) {
    const std::uint64_t gib = std::uint64_t(1) << 30;
    const std::string header = sealed("varnholt-journal 2 McuData big-McuData -");
    const auto row = [](int n) {
        std::string body = "F " + std::to_string(1000 + n) + " -1";
        for (int i = 0; i < 32; ++i)
            body += " " + std::to_string(n);
        return sealed(body);
    };
    // Pieces of the file: text, or a hole of that many bytes.
    struct Piece {
        std::string text;
        std::uint64_t hole = 0;
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        std::vector<int> rows;   // the rows read, by their number
        std::int64_t damagedLine; // 0: none
        const char* cause;       // of the damage and of a strict read's refusal (a hole is
                                 // whole blocks: its size is not the bytes skipped)
    };
    const std::string tail = row(2);
    const std::string endless(std::size_t(96) << 20, 'x');
    const Case cases[] = {
        {"a 1 GiB hole between rows", {{header + row(0)}, {"", gib}, {"\n" + row(1)}}, {0, 1}, 3,
         "a hole of "},
        {"a 1 GiB hole inside a row", {{header + row(0) + tail.substr(0, 20)}, {"", gib},
         {tail.substr(20) + row(1)}}, {0, 1}, 3, "a hole of "},
        {"a 1 GiB hole at the end", {{header + row(0)}, {"", gib}}, {0}, 3,
         "a hole of "},
        {"an unterminated 96 MiB last line", {{header + row(0) + endless}}, {0}, 3,
         "line longer than 65536 bytes"},
        {"a 96 MiB line, then rows", {{header + endless + "\n" + row(0) + row(1)}}, {0, 1}, 2,
         "line longer than 65536 bytes"},
        {"no hole, no end: a torn last line", {{header + row(0) + row(1) + tail.substr(0, 30)}},
         {0, 1}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string path = writeFile(dir, "big-McuData.journal", "");
        {
            std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
            std::uint64_t at = 0;
            for (const Piece& p : c.pieces) {
                at += p.text.size() + p.hole;
                out.seekp(std::streamoff(at - p.text.size()));
                out << p.text;
            }
            out.close();
            ASSERT_EQ(::truncate(path.c_str(), off_t(at)), 0);
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        JournalParser parser(Tolerance::LineByLine);
        std::vector<char> buffer;
        std::size_t mostPending = 0;
        while (!feedFromDescriptor(fd, parser, buffer, std::uint64_t(1) << 20))
            mostPending = std::max(mostPending, parser.pendingBytes());
        ::close(fd);
        parser.finish();
        EXPECT_LE(mostPending, maxLineBytes);
        EXPECT_LE(buffer.size(), std::size_t(1) << 20);
        std::vector<int> rows;
        for (const McuRow& r : parser.contents().mcuRows)
            rows.push_back(r.words[0]);
        EXPECT_EQ(rows, c.rows);
        if (c.damagedLine == 0) {
            EXPECT_FALSE(parser.damage().any());
        } else {
            ASSERT_EQ(parser.damage().stretches.size(), 1u);
            EXPECT_EQ(parser.damage().stretches[0].first, c.damagedLine);
            EXPECT_NE(parser.damage().firstCause.find(c.cause), std::string::npos)
                << parser.damage().firstCause;
            // What the damage took is guessed from its data: a hole held no row.
            EXPECT_LE(parser.damage().rowsLost(std::int64_t(rows.size())),
                      std::int64_t(endless.size() / tail.size()) + 1);
            // A strict read (the report's, the viewer's) refuses it with that cause.
            try {
                readJournal(path);
                ADD_FAILURE() << "read without error";
            } catch (const JournalError& e) {
                EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
            }
        }
    }
}

// Version 3: every line after the header is numbered and sealed over the journal's id. A line
// out of its place is refused by a strict read; a line-by-line read takes every line whose
// number is past the last one taken (numbers may jump past damage), and no other.
TEST(JournalParser, Version3LinesKnowTheirPlace) {
    const std::string id = "0123456789abcdef0123456789abcdef";
    const auto line = [&](std::int64_t record, int word, const std::string& of = "") {
        std::string body = "F " + std::to_string(record) + " " + std::to_string(1000 + word) + " -1";
        for (int i = 0; i < 32; ++i)
            body += " " + std::to_string(word);
        return body + " *" + lineChecksum(body, of.empty() ? id : of) + "\n";
    };
    const std::string header = sealed("varnholt-journal 3 McuData t-McuData - " + id);
    struct Case {
        const char* name;
        std::string lines;
        std::vector<int> rows;     // line by line, by word
        std::int64_t damagedLine;  // line by line; 0: none (and the strict read takes it too)
    };
    const Case cases[] = {
        {"in order", line(1, 1) + line(2, 2) + line(3, 3), {1, 2, 3}, 0},
        {"repeated", line(1, 1) + line(2, 2) + line(2, 2) + line(3, 3), {1, 2, 3}, 4},
        {"swapped", line(1, 1) + line(3, 3) + line(2, 2) + line(4, 4), {1, 3, 4}, 4},
        {"from another journal", line(1, 1) + line(2, 9, "fe" + id.substr(2)) + line(2, 2),
         {1, 2}, 3},
        {"a number skipped", line(1, 1) + line(3, 3), {1, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JournalRead read = readJournalBytes(header + c.lines, Tolerance::LineByLine);
        std::vector<int> rows;
        for (const McuRow& r : read.contents.mcuRows)
            rows.push_back(r.words[0]);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(read.contents.journalId, id);
        if (c.damagedLine == 0) {
            EXPECT_FALSE(read.damage.any());
        } else {
            ASSERT_EQ(read.damage.stretches.size(), 1u);
            EXPECT_EQ(read.damage.stretches[0].first, c.damagedLine);
            EXPECT_EQ(read.damage.stretches[0].last, c.damagedLine);
        }
        // The follower's strict read: only whole order, one number after another.
        JournalParser strict;
        const bool inOrder = std::string(c.name) == "in order";
        if (inOrder)
            EXPECT_NO_THROW(strict.feed(header + c.lines));
        else
            EXPECT_THROW(strict.feed(header + c.lines), JournalError);
    }
}
