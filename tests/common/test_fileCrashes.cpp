// Files that a program creates, watched and killed at chosen system calls (strace): a journal
// never has a name before its header is synced and locked, a placement never opens its
// temporary by a name, a killed one leaves nothing, and a later start removes a dead program's
// hidden temporaries but never a live program's.
#include "fileLock.h"
#include "journalParser.h"
#include "restrictedFolder.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "waitFor.h"

using testsupport::folderEntries;

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// file_probe, under strace when `trace` holds its options.
class Probe {
public:
    Probe(const QStringList& trace, const QStringList& args) {
        if (trace.isEmpty())
            process_.start(VARNHOLT_FILE_PROBE, args);
        else
            process_.start("strace",
                           QStringList{"-f"} + trace + QStringList{VARNHOLT_FILE_PROBE} + args);
    }
    ~Probe() {
        if (process_.state() != QProcess::NotRunning) {
            const pid_t probe = tracee();
            if (probe > 0)
                ::kill(probe, SIGKILL);
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    // The path the probe prints once its file is in place; empty when it ended first.
    std::string path() {
        while (!process_.canReadLine() && process_.state() != QProcess::NotRunning)
            process_.waitForReadyRead(100);
        return process_.canReadLine() ? process_.readLine().trimmed().toStdString() : std::string();
    }
    // Ends it by the end of its input, or it ended already (killed at its system call).
    bool finish() {
        process_.closeWriteChannel();
        return process_.state() == QProcess::NotRunning || process_.waitForFinished(60000);
    }
    // The probe itself when it runs under strace.
    pid_t tracee() const {
        const auto pid = process_.processId();
        std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                               "/children");
        pid_t child = 0;
        return children >> child ? child : pid_t(pid);
    }

private:
    QProcess process_;
};

class FileCrashes : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("strace").isEmpty())
            GTEST_SKIP() << "strace is not installed";
    }
    std::string folder() const { return dir_.path().toStdString(); }
    QTemporaryDir dir_;
};

} // namespace

// Killed at each step of a journal's creation: no name leads to an empty or headless journal.
TEST_F(FileCrashes, AJournalKilledWhileCreatedLeavesNothingOrItsWholeHeader) {
    struct Case {
        const char* killedAt;
        bool leavesJournal;
    };
    const Case cases[] = {
        {"fdatasync", false}, // the header's sync, before the name
        {"linkat", false},    // the naming itself
        {"fsync", true},      // the folder's sync, right after the name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.killedAt);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        const QString call = c.killedAt;
        Probe probe({"-o", "/dev/null", "-e", "trace=" + call, "-e",
                     "inject=" + call + ":signal=SIGKILL:when=1"},
                    {"journal", dir.path(), "5"});
        EXPECT_EQ(probe.path(), "") << "the probe was not killed";
        ASSERT_TRUE(probe.finish());
        if (!c.leavesJournal) {
            EXPECT_TRUE(folderEntries(folder).empty());
            continue;
        }
        ASSERT_EQ(folderEntries(folder), std::vector<std::string>{"probe-McuData.journal"});
        const journal::JournalParser::Contents contents =
            journal::readJournal(folder + "/probe-McuData.journal");
        EXPECT_TRUE(contents.hasHeader);
        EXPECT_EQ(contents.stem, "probe-McuData");
        EXPECT_TRUE(contents.mcuRows.empty());
    }
}

// Held still right after the naming: the name already leads to a locked file with its header.
TEST_F(FileCrashes, AJournalIsLockedAndHasItsHeaderWhenItsNameAppears) {
    Probe probe({"-o", "/dev/null", "-e", "trace=linkat", "-e", "inject=linkat:delay_exit=60s"},
                {"journal", dir_.path(), "5"});
    const std::string path = folder() + "/probe-McuData.journal";
    struct stat st {};
    ASSERT_TRUE(testsupport::waitFor([&] { return ::lstat(path.c_str(), &st) == 0; }, 30000));
    errno = 0;
    EXPECT_EQ(platform::openLockedFile(path), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    const journal::JournalParser::Contents contents = journal::readJournal(path);
    EXPECT_TRUE(contents.hasHeader);
    EXPECT_TRUE(contents.mcuRows.empty()) << "not held at the naming";
    EXPECT_EQ(readText(path).find("varnholt-journal 3 McuData probe-McuData - "), 0u);
}

// A save opens nothing in its folder by a name: one descriptor, unnamed, from creation to naming.
TEST_F(FileCrashes, ASaveNeverOpensItsTemporaryByName) {
    const std::string log = folder() + "-openat.log";
    {
        Probe probe({"-o", QString::fromStdString(log), "-e", "trace=open,openat,creat"},
                    {"save", dir_.path()});
        EXPECT_EQ(probe.path(), folder() + "/probe.xlsx");
        ASSERT_TRUE(probe.finish());
    }
    std::ifstream calls(log);
    int inFolder = 0;
    for (std::string line; std::getline(calls, line);) {
        if (line.find("\"" + folder()) == std::string::npos)
            continue;
        ++inFolder;
        // Only the folder itself: for the unnamed temporary, and for the folder's sync.
        EXPECT_NE(line.find("\"" + folder() + "\""), std::string::npos) << line;
        EXPECT_EQ(line.find("O_TRUNC"), std::string::npos) << line;
    }
    EXPECT_GE(inFolder, 1);
    ::unlink(log.c_str());
    EXPECT_EQ(folderEntries(folder()), std::vector<std::string>{"probe.xlsx"});
}

TEST_F(FileCrashes, ASaveKilledBeforeItsNameLeavesNothing) {
    for (const char* call : {"fsync", "linkat"}) {
        SCOPED_TRACE(call);
        QTemporaryDir dir;
        const QString c = call;
        Probe probe(
            {"-o", "/dev/null", "-e", "trace=" + c, "-e", "inject=" + c + ":signal=SIGKILL:when=1"},
            {"save", dir.path()});
        EXPECT_EQ(probe.path(), "");
        ASSERT_TRUE(probe.finish());
        EXPECT_TRUE(folderEntries(dir.path().toStdString()).empty());
    }
}

// Two programs' hidden temporaries (the form a file system without unnamed files gets): the
// killed one's goes at the next look, the live one's stays until its program ends.
TEST_F(FileCrashes, DeadProgramsTemporariesAreRemovedLiveOnesKept) {
    auto live = std::make_unique<Probe>(QStringList{}, QStringList{"hold", dir_.path()});
    Probe killed({}, {"hold", dir_.path()});
    const std::string livePath = live->path();
    const std::string killedPath = killed.path();
    ASSERT_FALSE(livePath.empty());
    ASSERT_FALSE(killedPath.empty());
    ::kill(killed.tracee(), SIGKILL);
    ASSERT_TRUE(killed.finish());
    // What the look must leave alone whatever its lock: not temporaries of ours (a user's own
    // hidden files that only look like one, another user's file under our form), or one so
    // young and empty that its program may not have locked it yet.
    std::ofstream(folder() + "/.notes.tmp") << "x";
    std::ofstream(folder() + "/.thesis.2026.tmp") << "draft";
    std::ofstream(folder() + "/.2021-06-30-09-05-McuData.3141592653.tmp") << "mine";
    std::ofstream(folder() + "/.varnholt-young.123.tmp");
    ASSERT_EQ(::symlink("/etc/hostname", (folder() + "/.varnholt-link.7.tmp").c_str()), 0);
    ASSERT_EQ(::mkdir((folder() + "/.varnholt-folder.8.tmp").c_str(), 0777), 0);
    std::ofstream(folder() + "/log.xlsx") << "x";
    const std::string foreign = folder() + "/.varnholt-foreign.9.tmp";
    std::ofstream(foreign) << "another user's";
    const bool foreignPlanted = ::geteuid() == 0 && ::chown(foreign.c_str(), 65534, 65534) == 0;
    if (!foreignPlanted)
        ::unlink(foreign.c_str()); // only root can give a file to another user
    const auto base = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };

    EXPECT_EQ(platform::removeDeadTemporaries(folder()),
              std::vector<std::string>{base(killedPath)});
    const std::vector<std::string> kept = folderEntries(folder());
    EXPECT_EQ(kept.size(), foreignPlanted ? 9u : 8u);
    EXPECT_EQ(readText(folder() + "/.thesis.2026.tmp"), "draft");
    EXPECT_NE(std::find(kept.begin(), kept.end(), base(livePath)), kept.end());

    ASSERT_TRUE(live->finish());
    live.reset();
    EXPECT_EQ(platform::removeDeadTemporaries(folder()), std::vector<std::string>{base(livePath)});
}
