// Damaged journals of both versions: the rows recovery keeps of each (read back from the
// workbook), what it says, and the copy of the journal it keeps as it was.
#include "journalRecovery.h"
#include "keptJournal.h"
#include "journalWriter.h"
#include "workbook.h"

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sys/stat.h>

using namespace journal;
using namespace recovery;

namespace {

constexpr int rowCount = 2003;
constexpr int damagedRow = 1000; // 0-based: on line 1002, after the header and rows 0..999

// A McuData journal whose rows are told apart by word 0 (10000 + n), with where each row's line
// starts and ends (the index of its LF).
struct Journal {
    std::string text;
    std::vector<std::size_t> start, lf;
};

const std::string journalId = "d0d0d0d0d0d0d0d0d0d0d0d0d0d0d0d0";

// A version 3 line of the journal `id`: its record number and its checksum over the id.
std::string recordLine(const std::string& id, std::int64_t record, const std::string& rest) {
    const std::string body = "F " + std::to_string(record) + " " + rest;
    return body + " *" + lineChecksum(body, id) + "\n";
}

Journal journalOf(int version) {
    Journal j;
    const auto add = [&](std::string body) {
        if (version >= 2)
            body += " *" + lineChecksum(body, version >= 3 && !j.text.empty() ? journalId : "");
        j.text += body + "\n";
    };
    add(version >= 3   ? "varnholt-journal 3 McuData d-McuData - " + journalId
        : version == 2 ? "varnholt-journal 2 McuData d-McuData -"
                       : "varnholt-journal 1 McuData d-McuData");
    for (int n = 0; n < rowCount; ++n) {
        std::string line = "F " + std::string(version >= 3 ? std::to_string(n + 1) + " " : "") +
                           std::to_string(1798148700000 + 6 * n);
        if (version >= 2)
            line += " " + std::to_string(1000000 + n);
        line += " " + std::to_string(10000 + n);
        for (int i = 1; i < 32; ++i)
            line += " " + std::to_string(20000 + i);
        j.start.push_back(j.text.size());
        add(line);
        j.lf.push_back(j.text.size() - 1);
    }
    return j;
}

// A damage: changes the text and gives the byte range [first, end) it changed.
using Damaging = std::function<std::pair<std::size_t, std::size_t>(std::string&, const Journal&)>;

const Damaging zeroedHole = [](std::string& t, const Journal& j) {
    const std::size_t at = j.start[damagedRow] + 100;
    std::fill(t.begin() + std::ptrdiff_t(at), t.begin() + std::ptrdiff_t(at + 4096), '\0');
    return std::make_pair(at, at + 4096);
};
const Damaging flippedByte = [](std::string& t, const Journal& j) {
    const std::size_t at = j.start[damagedRow] + 9; // a digit of the wall clock becomes a letter
    t[at] = char(t[at] ^ 0x40);
    return std::make_pair(at, at + 1);
};
const Damaging lostLineFeed = [](std::string& t, const Journal& j) {
    t.erase(j.lf[damagedRow], 1);
    return std::make_pair(j.lf[damagedRow], j.lf[damagedRow] + 1);
};
const Damaging appendedGarbage = [](std::string& t, const Journal&) {
    const std::size_t at = t.size();
    t += "\x01\x7f garbage after the last row\n";
    return std::make_pair(at, t.size());
};
const Damaging digitChanged = [](std::string& t, const Journal& j) {
    // The last digit of word 0, after "F <wall_ms> " (and "<boot_ms> " in version 2).
    const bool v2 = t.compare(0, 18, "varnholt-journal 2") == 0;
    const std::size_t digit = j.start[damagedRow] + (v2 ? 24 : 16) + 4;
    t[digit] = t[digit] == '9' ? '8' : char(t[digit] + 1);
    return std::make_pair(digit, digit + 1);
};

// Lines in their wrong place, each of which would read alone. A line repeated, and one from
// another journal (a day earlier, with the record number due): no row is lost, the range is
// empty. Two rows swapped: the first one read is taken, the other is out of place.
const Damaging duplicatedLine = [](std::string& t, const Journal& j) {
    const std::size_t after = j.lf[damagedRow] + 1;
    t.insert(after, t.substr(j.start[damagedRow], after - j.start[damagedRow]));
    return std::make_pair(after, after);
};
const Damaging foreignLine = [](std::string& t, const Journal& j) {
    const std::size_t after = j.lf[damagedRow] + 1;
    std::string rest = std::to_string(1798148700000 - 86400000) + " 1000";
    for (int i = 0; i < 32; ++i)
        rest += " 7";
    t.insert(after, recordLine("e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1", damagedRow + 2, rest));
    return std::make_pair(after, after);
};
const Damaging swappedLines = [](std::string& t, const Journal& j) {
    const std::size_t a = j.start[damagedRow], b = j.start[damagedRow + 1];
    const std::size_t end = j.lf[damagedRow + 1] + 1;
    t.replace(a, end - a, t.substr(b, end - b) + t.substr(a, b - a));
    return std::make_pair(a, a + 1); // the row lost is the earlier one, read second

};

// The rows whose lines the change touched, and each row after a destroyed LF (merged into it).
std::set<int> rowsTouched(const Journal& j, std::pair<std::size_t, std::size_t> range) {
    std::set<int> lost;
    for (int n = 0; n < rowCount; ++n) {
        const bool touched =
            j.start[std::size_t(n)] < range.second && j.lf[std::size_t(n)] >= range.first;
        const bool merged = n > 0 && lost.count(n - 1) && j.lf[std::size_t(n - 1)] < range.second;
        if (touched || merged)
            lost.insert(n);
    }
    return lost;
}

struct Case {
    const char* name;
    int version;
    const Damaging* damage;
    int rows; // rows recovered
    std::string said;
    enum { PastDamage, UpToDamage, Unseen } reading; // v2; v1; v1 with a line that still reads
};

const std::string kept = "; the journal is kept as d-McuData.damaged.journal";
const std::string v1Rest =
    " not read (damaged at line 1002, a version 1 journal has no checksums to read on), ";

const Case cases[] = {
    {"v2 zeroed 4 KiB hole", 2, &zeroedHole, 1984,
     "Recovered d-McuData.xlsx from d-McuData.journal: line 1002 damaged, 1,984 of about 2,003 "
     "rows recovered" +
         kept,
     Case::PastDamage},
    {"v2 flipped byte", 2, &flippedByte, 2002,
     "Recovered d-McuData.xlsx from d-McuData.journal: line 1002 damaged, 2,002 of about 2,003 "
     "rows recovered" +
         kept,
     Case::PastDamage},
    {"v2 lost line feed", 2, &lostLineFeed, 2001,
     "Recovered d-McuData.xlsx from d-McuData.journal: line 1002 damaged, 2,001 of about 2,003 "
     "rows recovered" +
         kept,
     Case::PastDamage},
    {"v2 appended garbage", 2, &appendedGarbage, 2003,
     "Recovered d-McuData.xlsx from d-McuData.journal: line 2005 damaged, 2,003 of about 2,003 "
     "rows recovered" +
         kept,
     Case::PastDamage},
    {"v2 digit changed", 2, &digitChanged, 2002,
     "Recovered d-McuData.xlsx from d-McuData.journal: line 1002 damaged, 2,002 of about 2,003 "
     "rows recovered" +
         kept,
     Case::PastDamage},
    {"v1 zeroed 4 KiB hole", 1, &zeroedHole, 1000,
     "Recovered d-McuData.xlsx from d-McuData.journal: lines 1002 to 1984" + v1Rest +
         "1,000 rows recovered" + kept,
     Case::UpToDamage},
    {"v1 flipped byte", 1, &flippedByte, 1000,
     "Recovered d-McuData.xlsx from d-McuData.journal: lines 1002 to 2004" + v1Rest +
         "1,000 rows recovered" + kept,
     Case::UpToDamage},
    {"v1 lost line feed", 1, &lostLineFeed, 1000,
     "Recovered d-McuData.xlsx from d-McuData.journal: lines 1002 to 2003" + v1Rest +
         "1,000 rows recovered" + kept,
     Case::UpToDamage},
    {"v1 appended garbage", 1, &appendedGarbage, 2003,
     "Recovered d-McuData.xlsx from d-McuData.journal: line 2005 not read (damaged at line 2005, a "
     "version 1 journal "
     "has no checksums to read on), 2,003 rows recovered" +
         kept,
     Case::UpToDamage},
    {"v3 flipped byte", 3, &flippedByte, 2002,
     "Recovered d-McuData.xlsx from d-McuData.journal: line 1002 damaged, 2,002 of about 2,003 "
     "rows recovered" +
         kept,
     Case::PastDamage},
    {"v3 duplicated line", 3, &duplicatedLine, 2003,
     "Recovered d-McuData.xlsx from d-McuData.journal: line 1003 damaged, 2,003 of about 2,004 "
     "rows recovered" +
         kept,
     Case::PastDamage},
    {"v3 foreign line", 3, &foreignLine, 2003,
     "Recovered d-McuData.xlsx from d-McuData.journal: line 1003 damaged, 2,003 of about 2,003 "
     "rows recovered" +
         kept,
     Case::PastDamage},
    {"v3 swapped lines", 3, &swappedLines, 2002,
     "Recovered d-McuData.xlsx from d-McuData.journal: line 1003 damaged, 2,002 of about 2,003 "
     "rows recovered" +
         kept,
     Case::PastDamage},
    // Without a checksum a changed digit is a different value that still reads: nothing to see.
    {"v1 digit changed", 1, &digitChanged, 2003, "Recovered d-McuData.xlsx: 2003 rows",
     Case::Unseen},
};

} // namespace

TEST(JournalDamage, EveryLineThatHoldsIsRecoveredAndTheJournalKept) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        const Journal original = journalOf(c.version);
        std::string text = original.text;
        const auto range = (*c.damage)(text, original);
        std::ofstream(folder + "/d-McuData.journal", std::ios::binary) << text;

        const auto reports = recoverJournals(folder);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].text(), c.said);
        EXPECT_EQ(reports[0].rows, c.rows);

        // Which rows: every row the damage left whole (version 1: up to the first it touched).
        const std::set<int> touched = rowsTouched(original, range);
        std::vector<int> expected;
        for (int n = 0; n < rowCount; ++n) {
            if ((c.reading == Case::PastDamage && touched.count(n) != 0) ||
                (c.reading == Case::UpToDamage && !touched.empty() && n >= *touched.begin()))
                continue;
            expected.push_back(10000 + n);
        }
        ASSERT_EQ(int(expected.size()), c.rows);
        const workbook::SheetData sheet =
            workbook::readSheet(dir.filePath("d-McuData.xlsx").toStdString(), "Sheet", {1, 2});
        ASSERT_EQ(sheet.lastRow(), c.rows + 1);
        for (int r = 0; r < c.rows; ++r) {
            EXPECT_EQ(std::int64_t(sheet.cell(r + 2, 1).asNumber()), r); // numbered without a gap
            const auto word = std::int64_t(sheet.cell(r + 2, 2).asNumber());
            if (c.reading == Case::Unseen && r == damagedRow)
                EXPECT_NE(word, expected[std::size_t(r)]); // the changed digit, unseen
            else
                EXPECT_EQ(word, expected[std::size_t(r)]) << "row " << r;
        }

        // The damaged journal as it was, beside the workbook; the journal itself is gone.
        QStringList files{"d-McuData.xlsx"};
        EXPECT_EQ(reports[0].damage.any(), c.reading != Case::Unseen);
        if (c.reading != Case::Unseen) {
            files.prepend("d-McuData.damaged.journal");
            EXPECT_TRUE(keepsOriginal(folder + "/d-McuData.damaged.journal", text));
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), files);
    }
}

// A copy is never written over: a second damaged journal of the same name gets a name of its own.
TEST(JournalDamage, AKeptCopyIsNeverReplaced) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    std::ofstream(folder + "/d-McuData.damaged.journal", std::ios::binary) << "an earlier copy\n";
    Journal j = journalOf(2);
    flippedByte(j.text, j);
    std::ofstream(folder + "/d-McuData.journal", std::ios::binary) << j.text;
    const auto reports = recoverJournals(folder);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].keptAs, "d-McuData.damaged-2.journal");
    std::ifstream earlier(folder + "/d-McuData.damaged.journal", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier copy\n");
}

// A hole in the user's own journal (a sparse file: a crash of the file system, or a truncate)
// is damage found by seeking: the rows around it are recovered, and the journal is kept under
// a second name, so keeping it takes no disk however big the hole.
TEST(JournalDamage, AHoleIsDamageAndKeepingItTakesNoDisk) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const Journal j = journalOf(2);
    const std::string path = folder + "/d-McuData.journal";
    const off_t hole = off_t(512) << 20;
    const std::size_t cut = j.start[damagedRow];
    {
        std::ofstream out(path, std::ios::binary);
        out << j.text.substr(0, cut);
        out.seekp(off_t(cut) + hole);
        out << "\n" << j.text.substr(cut);
    }
    const auto reports = recoverJournals(folder);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].outcome, RecoveryReport::Outcome::Recovered);
    EXPECT_EQ(reports[0].rows, rowCount);
    EXPECT_NE(reports[0].damage.firstCause.find("a hole of "), std::string::npos)
        << reports[0].damage.firstCause;
    // The hole, and the zeros around it, held no row: none is said to be lost.
    EXPECT_EQ(reports[0].damage.rowsLost(rowCount), 0);
    ASSERT_EQ(reports[0].keptAs, "d-McuData.damaged.journal");
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/d-McuData.damaged.journal").c_str(), &st), 0);
    EXPECT_GE(st.st_size, hole);
    EXPECT_LT(std::int64_t(st.st_blocks) * 512, std::int64_t(4) << 20);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"d-McuData.damaged.journal", "d-McuData.xlsx"}));
}
