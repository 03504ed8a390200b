// The real recovery (the recover_folder program) killed at chosen system calls by strace's fault
// injection, then run again: every row of the journal is in exactly one workbook, under the log's
// own part names. Also a log placed up to part 1, continued at part 2 with its numbering.
#include "journalParser.h"
#include "keptJournal.h"
#include "journalRecovery.h"
#include "timeRecordCheck.h"
#include "workbook.h"

#include <QDir>
#include <QTemporaryDir>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using namespace journal;
using namespace recovery;

namespace {

constexpr int rows = 2500;
constexpr int rowsPerFile = 1000; // three parts

std::string sealed(const std::string& body) {
    return body + " *" + lineChecksum(body) + "\n";
}

// A version 2 journal of `rows` rows, row n told apart by its first value: the McuData frame's
// word 0, the SmData time stamp. `tail` follows the rows (W lines, a torn line).
std::string journalText(Kind kind, const std::string& stem, const std::string& tail) {
    const bool sm = kind == Kind::SmData;
    std::string text =
        sealed(std::string("varnholt-journal 2 ") + kindName(kind) + " " + stem + " -");
    if (sm)
        text += sealed("P 1798148700000 1000000 1 1 rest 600 s, output off");
    for (int n = 0; n < rows; ++n) {
        std::string line = std::string(sm ? "S " : "F ") +
                           std::to_string(1798148700000 + 1000 * n) + " " +
                           std::to_string(1000000 + 1000 * n);
        if (sm) {
            line += " 1 1 " + std::to_string(n) + " 3712.5 -930.5";
        } else {
            line += " " + std::to_string(n);
            for (int i = 1; i < 32; ++i)
                line += " " + std::to_string(i);
        }
        text += sealed(line);
    }
    return text + tail;
}

// Runs argv; its wait status.
int run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

int recover(const std::string& folder, const std::string& call = {}, int when = 0) {
    std::vector<std::string> args;
    if (!call.empty())
        args = {STRACE, "-f",
                "-o",   "/dev/null",
                "-e",   "trace=" + call,
                "-e",   "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(when)};
    args.push_back(RECOVER_FOLDER);
    args.push_back(folder);
    args.push_back(std::to_string(rowsPerFile));
    return run(args);
}

// The first value of every data row of every workbook in `folder`, by file name.
std::map<std::string, std::vector<std::int64_t>> workbookRows(const QString& folder) {
    std::map<std::string, std::vector<std::int64_t>> found;
    for (const QString& name : QDir(folder).entryList({"*.xlsx"}, QDir::Files)) {
        const workbook::SheetData sheet =
            workbook::readSheet((folder + "/" + name).toStdString(), "Sheet", {1, 2});
        std::vector<std::int64_t>& values = found[name.toStdString()];
        for (int r = 2; r <= sheet.lastRow(); ++r)
            values.push_back(std::int64_t(sheet.cell(r, 1).asNumber()));
    }
    return found;
}

struct Kill {
    const char* call;
    int when;
    const char* where;
};

// Every step of a three-part recovery: the cut of the torn line, each part's file sync, naming
// and folder sync (a part named but not yet recorded), each W line's sync, the journal's removal.
const Kill kills[] = {
    {"ftruncate", 1, "cutting the torn last line"},
    {"fsync", 1, "syncing part 1"},
    {"linkat", 1, "naming part 1"},
    {"fsync", 2, "part 1 named, before its W line"},
    {"fdatasync", 1, "syncing part 1's W line"},
    {"linkat", 2, "naming part 2"},
    {"fsync", 4, "part 2 named, before its W line"},
    {"fdatasync", 2, "syncing part 2's W line"},
    {"linkat", 3, "naming part 3"},
    {"fsync", 6, "part 3 named, before its W line"},
    {"fdatasync", 3, "syncing part 3's W line"},
    {"unlink", 1, "removing the journal"},
};

} // namespace

TEST(RecoveryKill, EveryRowOnceWhereverTheRecoveryIsKilled) {
    for (const Kind kind : {Kind::McuData, Kind::SmData}) {
        const std::string stem = std::string("k-") + kindName(kind);
        for (const Kill& k : kills) {
            SCOPED_TRACE(std::string(kindName(kind)) + ", killed " + k.where);
            QTemporaryDir dir;
            const std::string folder = dir.path().toStdString();
            std::ofstream(folder + "/" + stem + ".journal", std::ios::binary)
                << journalText(kind, stem, "F 17981487"); // torn by the crash that left it
            const int killed = recover(folder, k.call, k.when);
            ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL)
                << "not killed: " << killed;
            const int again = recover(folder);
            ASSERT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0);

            const auto found = workbookRows(dir.path());
            const std::vector<std::string> names{stem + ".xlsx", stem + "-part2.xlsx",
                                                 stem + "-part3.xlsx"};
            std::vector<std::string> got;
            for (const auto& [name, values] : found)
                got.push_back(name);
            EXPECT_EQ(got,
                      (std::vector<std::string>{names[1], names[2], names[0]})); // in name order
            // McuData column A counts from 0, SmData's time stamps are the journal's: row n is n.
            std::int64_t next = 0;
            for (const std::string& name : names) {
                const auto it = found.find(name);
                if (it == found.end())
                    continue;
                for (const std::int64_t v : it->second)
                    EXPECT_EQ(v, next++) << name;
            }
            EXPECT_EQ(next, rows);
            EXPECT_FALSE(QFile::exists(dir.filePath(QString::fromStdString(stem + ".journal"))));
        }
    }
}

// A damaged journal killed while it is recovered: kept once, its good rows written once.
TEST(RecoveryKill, ADamagedJournalIsKeptOnceAndRecoveredOnce) {
    // Its copy is placed first: the copy's sync, naming and folder sync come before part 1's.
    for (const Kill& k :
         {Kill{"linkat", 1, "naming the copy"}, Kill{"fsync", 2, "the copy named"},
          Kill{"fsync", 4, "part 1 named, before its W line"},
          Kill{"linkat", 3, "naming part 2"}}) {
        SCOPED_TRACE(k.where);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        std::string text = journalText(Kind::McuData, "d-McuData", "");
        const std::size_t row7 = text.find("\nF 1798148707000 ") + 1;
        text[row7 + 3] = 'x'; // row 7's line no longer holds
        std::ofstream(folder + "/d-McuData.journal", std::ios::binary) << text;
        const int killed = recover(folder, k.call, k.when);
        ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
        ASSERT_EQ(recover(folder), 0);

        EXPECT_EQ(QDir(dir.path()).entryList({"*.journal"}, QDir::Files),
                  QStringList{"d-McuData.damaged.journal"});
        EXPECT_TRUE(keepsOriginal(folder + "/d-McuData.damaged.journal", text));
        EXPECT_EQ(workbookRows(dir.path()).size(), 3u);
        std::vector<std::int64_t> words;
        for (const char* name :
             {"d-McuData.xlsx", "d-McuData-part2.xlsx", "d-McuData-part3.xlsx"}) {
            const workbook::SheetData sheet =
                workbook::readSheet(folder + "/" + name, "Sheet", {2});
            for (int r = 2; r <= sheet.lastRow(); ++r)
                words.push_back(std::int64_t(sheet.cell(r, 2).asNumber()));
        }
        ASSERT_EQ(words.size(), std::size_t(rows - 1));
        for (std::size_t i = 0; i < words.size(); ++i)
            EXPECT_EQ(words[i], std::int64_t(i < 7 ? i : i + 1));
    }
}

// A log whose part 1 was placed before the crash: parts 2 and 3 follow it, numbered and stamped
// on from its end, each with the time record of its own log rows.
TEST(RecoveryKill, ALogPlacedUpToPart1ContinuesAtPart2) {
    for (const Kind kind : {Kind::McuData, Kind::SmData}) {
        SCOPED_TRACE(kindName(kind));
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        const std::string stem = std::string("p-") + kindName(kind);
        // Part 1's name was taken when it was placed: it went to -2, and the parts follow it.
        std::ofstream(folder + "/" + stem + ".journal", std::ios::binary) << journalText(
            kind, stem,
            (kind == Kind::SmData ? sealed("E 1798148800000 1100000 finished") : "") +
                sealed("W 1798148800000 1100000 1000 " + stem + "-2.xlsx"));
        const auto reports = recoverJournals(folder, {}, rowsPerFile);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].text(),
                  "Recovered " + stem + "-2-part2.xlsx, " + stem + "-2-part3.xlsx: 1500 rows");
        const auto found = workbookRows(dir.path());
        ASSERT_EQ(found.size(), 2u);
        const std::vector<std::int64_t>& part2 = found.at(stem + "-2-part2.xlsx");
        const std::vector<std::int64_t>& part3 = found.at(stem + "-2-part3.xlsx");
        ASSERT_EQ(part2.size(), 1000u);
        ASSERT_EQ(part3.size(), 500u);
        EXPECT_EQ(part2.front(), 1000);
        EXPECT_EQ(part2.back(), 1999);
        EXPECT_EQ(part3.front(), 2000);
        EXPECT_EQ(part3.back(), 2499);
        const common::TimeRecord r2 =
            testsupport::timeRecordOfFile(folder + "/" + stem + "-2-part2.xlsx");
        const common::TimeRecord r3 =
            testsupport::timeRecordOfFile(folder + "/" + stem + "-2-part3.xlsx");
        EXPECT_EQ(r2.firstRow, 1001);
        EXPECT_EQ(r2.rows, 1000);
        EXPECT_EQ(r3.firstRow, 2001);
        EXPECT_EQ(r3.rows, 500);
        EXPECT_EQ(r2.anchors.front(),
                  (common::TimeAnchor{1001, 1798148700000 + 1000 * 1000, 1000000 + 1000 * 1000}));
        EXPECT_EQ(r3.anchors.back(),
                  (common::TimeAnchor{2500, 1798148700000 + 1000 * 2499, 1000000 + 1000 * 2499}));
    }
}
