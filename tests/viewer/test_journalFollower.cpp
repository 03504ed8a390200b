// The journal follower on real files in a temporary folder: torn last lines, a journal that
// grows while it is read, a journal replaced by the next one or removed once placed, bad
// journals and a missing folder.
#include "journalFollower.h"
#include "journalText.h"

#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

using namespace viewer;
using namespace viewer::test;

namespace {

class FollowerTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const {
        return dir_.filePath(name.c_str()).toStdString();
    }
    std::string folder() const { return dir_.path().toStdString(); }
    // Sets a file's modification time, so that "newest" does not hang on the clock's grain.
    static void setMtime(const std::string& file, long seconds) {
        struct utimbuf t {
            seconds, seconds
        };
        ASSERT_EQ(::utime(file.c_str(), &t), 0);
    }
    QTemporaryDir dir_;
    Recording rec_;
};

const std::int64_t t0 = 1798148700000; // 2026-12-24 21:45 UTC

} // namespace

TEST_F(FollowerTest, ATornLastLineWaitsForItsEnd) {
    const std::string j = path("2026-12-24-21-45-SmData.journal");
    append(j,
           header("SmData", "2026-12-24-21-45-SmData") +
               stepLine(t0, 2, 1, "constant voltage 4000 mV, limit 1860 mA, until below 310 mA") +
               sampleLine(t0 + 10, 2, 1, 0, "3650.5", "1860") +
               sampleLine(t0 + 1010, 2, 1, 1, "3655", "1859.9") + "S " + std::to_string(t0 + 2010) +
               " 2 1 2 36");
    JournalFollower follower(folder());
    EXPECT_TRUE(follower.poll(rec_, true).changed);
    EXPECT_EQ(follower.path(Source::Sm), j);
    ASSERT_EQ(rec_.rowCount(Source::Sm), 2u);
    EXPECT_EQ(rec_.values(SmVoltage)[1], 3655);
    EXPECT_EQ(rec_.values(SmCurrent)[1], 1859.9);
    EXPECT_EQ(rec_.times(Source::Sm)[0], double(t0 + 10));
    ASSERT_EQ(rec_.steps().size(), 1u);
    EXPECT_EQ(rec_.steps()[0].description,
              "constant voltage 4000 mV, limit 1860 mA, until below 310 mA");
    EXPECT_EQ(rec_.steps()[0].testCase, 2);
    EXPECT_FALSE(follower.poll(rec_, false).changed);

    append(j, "60.25 1858\n");
    EXPECT_TRUE(follower.poll(rec_, false).changed);
    ASSERT_EQ(rec_.rowCount(Source::Sm), 3u);
    EXPECT_EQ(rec_.values(SmVoltage)[2], 3660.25);
    EXPECT_TRUE(follower.problem(Source::Sm).empty());
}

// The journal's bytes arrive in pieces of every size from 1 to 97 bytes, cut anywhere, and
// the follower reads after each; it ends with every row once, in order, as one read of the
// whole file gives.
TEST_F(FollowerTest, AJournalThatGrowsWhileReadGivesEveryRowOnce) {
    std::string text = header("McuData", "2026-12-24-21-45-McuData");
    for (int i = 0; i < 600; ++i)
        text += frameLine(t0 + i * 6, 3600 + i % 50, -500 - i, 955 - i % 7, 950 + i % 3, 951, i);
    const std::string j = path("2026-12-24-21-45-McuData.journal");
    append(j, "");
    JournalFollower follower(folder());
    follower.poll(rec_, true);
    std::size_t at = 0, piece = 1;
    while (at < text.size()) {
        const std::size_t n = std::min(piece, text.size() - at);
        append(j, text.substr(at, n));
        at += n;
        piece = piece % 97 + 1;
        follower.poll(rec_, false);
        ASSERT_TRUE(follower.problem(Source::Mcu).empty()) << follower.problem(Source::Mcu);
    }
    ASSERT_EQ(rec_.rowCount(Source::Mcu), 600u);
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(rec_.times(Source::Mcu)[std::size_t(i)], double(t0 + i * 6));
        EXPECT_EQ(rec_.values(McuVoltage)[std::size_t(i)], 3600 + i % 50);
        EXPECT_EQ(rec_.values(McuCurrent)[std::size_t(i)], -500 - i);
        // The SOC figures come in tenths of a percent.
        EXPECT_DOUBLE_EQ(rec_.values(McuNomSoc)[std::size_t(i)], (955 - i % 7) / 10.0);
        EXPECT_DOUBLE_EQ(rec_.values(McuCusSoc)[std::size_t(i)], (950 + i % 3) / 10.0);
        EXPECT_DOUBLE_EQ(rec_.values(McuSmoothSoc)[std::size_t(i)], 95.1);
    }
}

TEST_F(FollowerTest, ALongJournalIsReadOverSeveralPolls) {
    std::string text = header("SmData", "s");
    for (int i = 0; i < 5000; ++i)
        text += sampleLine(t0 + i * 1000, 1, 1, i, std::to_string(3000 + i), "-310");
    append(path("s-SmData.journal"), text);
    JournalFollower follower(folder(), 16 * 1024);
    auto update = follower.poll(rec_, true);
    EXPECT_TRUE(update.more);
    EXPECT_LT(rec_.rowCount(Source::Sm), 5000u);
    int polls = 1;
    while (update.more && polls < 1000) {
        update = follower.poll(rec_, false);
        ++polls;
    }
    EXPECT_GT(polls, 5);
    ASSERT_EQ(rec_.rowCount(Source::Sm), 5000u);
    EXPECT_EQ(rec_.values(SmVoltage).back(), 7999);
}

// A test ends: its journal gets its last rows and is removed once placed; the rows stay shown.
// The next test's journal then replaces them.
TEST_F(FollowerTest, APlacedJournalStaysShownUntilTheNextOneReplacesIt) {
    const std::string first = path("2026-12-24-21-45-SmData.journal");
    append(first, header("SmData", "2026-12-24-21-45-SmData") + stepLine(t0, 1, 1, "rest 7200 s") +
                      sampleLine(t0, 1, 1, 0, "3700", "-1"));
    setMtime(first, 1000);
    // A journal of an earlier test, left in the folder (a crash, an unreadable line).
    const std::string leftover = path("2026-12-23-08-00-SmData.journal");
    append(leftover, header("SmData", "2026-12-23-08-00-SmData") +
                         sampleLine(t0 - 9e7, 1, 1, 0, "3000", "5"));
    setMtime(leftover, 500);
    JournalFollower follower(folder());
    follower.poll(rec_, true);
    ASSERT_EQ(follower.path(Source::Sm), first);
    ASSERT_EQ(rec_.rowCount(Source::Sm), 1u);

    append(first, sampleLine(t0 + 1000, 1, 1, 1, "3701", "-1") + "E " + std::to_string(t0 + 1500) +
                      " finished\nW " + std::to_string(t0 + 1600) +
                      " 2 2026-12-24-21-45-SmData.xlsx\n");
    std::filesystem::remove(first);
    follower.poll(rec_, true);
    EXPECT_EQ(rec_.rowCount(Source::Sm), 2u);
    ASSERT_TRUE(rec_.end());
    EXPECT_EQ(rec_.end()->how, "finished");
    EXPECT_TRUE(follower.placed(Source::Sm));
    // The older journal left in the folder does not take the removed one's place.
    follower.poll(rec_, true);
    EXPECT_EQ(rec_.rowCount(Source::Sm), 2u);
    EXPECT_EQ(rec_.values(SmVoltage)[1], 3701);

    const std::string next = path("2026-12-24-22-10-SmData.journal");
    append(next, header("SmData", "2026-12-24-22-10-SmData") + stepLine(t0 + 9e5, 3, 1, "charge") +
                     sampleLine(t0 + 9e5, 3, 1, 0, "3500", "1860"));
    setMtime(next, 2000);
    EXPECT_TRUE(follower.poll(rec_, true).changed);
    EXPECT_EQ(follower.path(Source::Sm), next);
    ASSERT_EQ(rec_.rowCount(Source::Sm), 1u);
    EXPECT_EQ(rec_.values(SmVoltage)[0], 3500);
    EXPECT_FALSE(rec_.end());
    EXPECT_FALSE(follower.placed(Source::Sm));
    ASSERT_EQ(rec_.steps().size(), 1u);
    EXPECT_EQ(rec_.steps()[0].testCase, 3);
}

TEST_F(FollowerTest, OfSeveralJournalsTheNewestIsFollowed) {
    const std::string old = path("2026-12-24-20-00-McuData.journal");
    const std::string newer = path("2026-12-24-20-00-McuData-2.journal");
    append(old, header("McuData", "a") + frameLine(t0, 1, 2, 3, 4, 5));
    append(newer, header("McuData", "b") + frameLine(t0, 9, 9, 9, 9, 9) +
                      frameLine(t0 + 6, 9, 9, 9, 9, 9));
    append(path("2026-12-24-20-00-McuData.xlsx"), "not a journal");
    setMtime(old, 5000);
    setMtime(newer, 6000);
    JournalFollower follower(folder());
    follower.poll(rec_, true);
    EXPECT_EQ(follower.path(Source::Mcu), newer);
    EXPECT_EQ(rec_.rowCount(Source::Mcu), 2u);
    EXPECT_EQ(follower.path(Source::Sm), "");
}

// Bad journals: the rows before the bad line stay, the text names the file and the line.
TEST_F(FollowerTest, AnUnreadableJournalIsReportedNotFollowed) {
    struct Case {
        const char* name;
        std::string text;
        const char* says;
        off_t hole = 0; // bytes of a hole after the text, then a row (a sparse file)
    };
    const Case cases[] = {
        // Never read as zeros, never held whole: found by seeking, or at the line's bound.
        {"sparse-McuData.journal", header("McuData", "x") + frameLine(t0, 1, 1, 1, 1, 1),
         "a hole of", off_t(1) << 30},
        {"endless-McuData.journal",
         header("McuData", "x") + frameLine(t0, 1, 1, 1, 1, 1) + std::string(1 << 20, '7'),
         "longer than"},
        {"bad-SmData.journal",
         header("SmData", "x") + sampleLine(t0, 1, 1, 0, "3700", "1") + "S nonsense\n", "line 3"},
        {"kind-McuData.journal", header("SmData", "x") + sampleLine(t0, 1, 1, 0, "3700", "1"),
         "another kind"},
        {"tag-McuData.journal", header("McuData", "x") + frameLine(t0, 1, 1, 1, 1, 1) + "Q 1 2\n",
         "line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir own;
        const std::string j = own.filePath(c.name).toStdString();
        append(j, c.text);
        if (c.hole > 0) {
            ASSERT_EQ(::truncate(j.c_str(), off_t(c.text.size()) + c.hole), 0);
            append(j, "\n" + frameLine(t0 + 10, 2, 2, 2, 2, 2));
        }
        Recording r;
        JournalFollower follower(own.path().toStdString());
        follower.poll(r, true);
        const Source s =
            std::string(c.name).find("SmData") != std::string::npos ? Source::Sm : Source::Mcu;
        const std::string problem = follower.problem(s);
        EXPECT_NE(problem.find(c.name), std::string::npos) << problem;
        EXPECT_NE(problem.find("unreadable"), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        // Later bytes are not read any more.
        append(j, sampleLine(t0 + 5000, 1, 1, 5, "1", "1"));
        const std::size_t rows = r.rowCount(s);
        follower.poll(r, true);
        EXPECT_EQ(r.rowCount(s), rows);
    }
}

TEST_F(FollowerTest, AMissingFolderIsReported) {
    JournalFollower follower(folder() + "/no-such-folder");
    EXPECT_FALSE(follower.poll(rec_, true).changed);
    EXPECT_NE(follower.problem(Source::Sm).find("cannot list the folder"), std::string::npos);
    EXPECT_TRUE(rec_.empty());
}
