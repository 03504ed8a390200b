// Recovery in a shared folder (sticky and writable by all, as /tmp): another user's journals,
// and the user's own that others may write, are named and left alone, byte for byte, while the
// user's own are recovered, a sparse 6 GiB one under a 3 GiB address-space limit included. The
// recovery runs as an ordinary user of its own; the test needs root to make the two users.
#include "journalParser.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace journal;

// AddressSanitizer reserves terabytes of address space for its shadow memory, so no
// address-space limit can be set on a sanitized program: there the limit is left out, and the
// plain build shows the bounded memory.
#if defined(__SANITIZE_ADDRESS__)
#define VARNHOLT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNHOLT_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

#ifdef VARNHOLT_ADDRESS_SANITIZER
const std::string addressLimit;
#else
const std::string addressLimit = "prlimit --as=" + std::to_string(std::int64_t(3) << 30) + " ";
#endif

std::string sealed(const std::string& body) { return body + " *" + lineChecksum(body) + "\n"; }

std::string journalText(const std::string& stem, int rows) {
    std::string text = sealed("varnholt-journal 2 McuData " + stem + " -");
    for (int n = 0; n < rows; ++n) {
        std::string body = "F " + std::to_string(1798148700000 + 100 * n) + " -1";
        for (int i = 0; i < 32; ++i)
            body += " " + std::to_string(n);
        text += sealed(body);
    }
    return text;
}

struct Planted {
    std::string name;
    uid_t owner;
    mode_t mode;
    off_t sparseTo; // 0: the text only; else a hole up to this size
};

struct Seen {
    off_t size;
    blkcnt_t blocks;
    timespec modified;
    std::string head; // the first bytes
};

Seen seen(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    return {st.st_size, st.st_blocks, st.st_mtim, head};
}

} // namespace

TEST(JournalOwner, OnlyTheUsersOwnJournalsAreRecovered) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the test acts as two ordinary users of its own (setpriv)";
    // Two uids no account has, so nothing else of theirs is around.
    const uid_t other = 61000 + uid_t(::getpid() % 2000) * 2, user = other + 1;
    QTemporaryDir base;
    ASSERT_EQ(::chmod(base.path().toLocal8Bit().constData(), 0755), 0);
    const std::string folder = base.path().toStdString() + "/shared";
    ASSERT_EQ(::mkdir(folder.c_str(), 0), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);

    const off_t sixGiB = off_t(6) << 30;
    const std::vector<Planted> planted = {
        {"2020-01-01-00-09-McuData", other, 0666, sixGiB}, // a header, then nothing but a hole
        {"o-open-McuData", other, 0666, 0},
        {"o-closed-McuData", other, 0644, 0},
        {"p-open-McuData", user, 0666, 0}, // the user's own, but anyone may have written it
        {"p-McuData", user, 0600, 0},
        {"p-sparse-McuData", user, 0600, sixGiB},
    };
    for (const Planted& p : planted) {
        const std::string path = folder + "/" + p.name + ".journal";
        std::ofstream(path, std::ios::binary) << journalText(p.name, p.owner == other ? 0 : 3);
        if (p.sparseTo > 0) {
            ASSERT_EQ(::truncate(path.c_str(), p.sparseTo), 0);
            // Two rows after the hole, on lines of their own.
            std::ofstream(path, std::ios::binary | std::ios::app)
                << "\n" << journalText(p.name, 2).substr(journalText(p.name, 0).size());
        }
        ASSERT_EQ(::chown(path.c_str(), p.owner, p.owner), 0);
        ASSERT_EQ(::chmod(path.c_str(), p.mode), 0);
    }
    std::map<std::string, Seen> before;
    for (const Planted& p : planted)
        if (p.owner == other || p.mode == 0666)
            before[p.name] = seen(folder + "/" + p.name + ".journal");

    const std::string command = addressLimit + "setpriv --reuid=" + std::to_string(user) + " --regid=" +
                                std::to_string(user) + " --clear-groups " RECOVER_FOLDER " " +
                                folder + " 0";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string said;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;)
        said.append(chunk, n);
    const int status = ::pclose(out);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << said;

    const std::string owned = " not recovered: owned by uid " + std::to_string(other) + "\n";
    EXPECT_EQ(said, "Journal 2020-01-01-00-09-McuData.journal" + owned +
                        "Journal o-closed-McuData.journal" + owned +
                        "Journal o-open-McuData.journal" + owned +
                        "Recovered p-McuData.xlsx: 3 rows\n"
                        "Journal p-open-McuData.journal not recovered: writable by other users\n"
                        "Recovered p-sparse-McuData.xlsx from p-sparse-McuData.journal: line 5 "
                        "damaged, 5 of about 5 rows recovered; the journal is kept as "
                        "p-sparse-McuData.damaged.journal\n");
    // What is not the user's is as it was: not opened for writing, not renamed, not added to.
    for (const auto& [name, was] : before) {
        const Seen now = seen(folder + "/" + name + ".journal");
        EXPECT_EQ(now.size, was.size) << name;
        EXPECT_EQ(now.blocks, was.blocks) << name;
        EXPECT_EQ(now.modified.tv_sec, was.modified.tv_sec) << name;
        EXPECT_EQ(now.modified.tv_nsec, was.modified.tv_nsec) << name;
        EXPECT_EQ(now.head, was.head) << name;
    }
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name),
              (QStringList{"2020-01-01-00-09-McuData.journal", "o-closed-McuData.journal",
                           "o-open-McuData.journal", "p-McuData.xlsx", "p-open-McuData.journal",
                           "p-sparse-McuData.damaged.journal", "p-sparse-McuData.xlsx"}));
    // Nothing the recovery made or kept takes disk for a hole.
    for (const char* name : {"p-McuData.xlsx", "p-sparse-McuData.damaged.journal",
                             "p-sparse-McuData.xlsx"}) {
        struct stat st {};
        ASSERT_EQ(::stat((folder + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_uid, user) << name;
        EXPECT_LT(std::int64_t(st.st_blocks) * 512, std::int64_t(1) << 20) << name;
    }
}
