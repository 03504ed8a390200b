// One test at a time over a folder where a second test starts while the MCU link goes on: the
// recording holds the followed test's SmData rows and the McuData rows from its start on; the
// earlier test is kept with its own McuData rows, can be shown again, and its logs are what the
// report pairs.
#include "journalFollower.h"
#include "journalText.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utime.h>

using namespace viewer;
using namespace viewer::test;

namespace {

const std::int64_t t0 = 1798148700000;

void setMtime(const std::string& file, long seconds) {
    struct utimbuf t {
        seconds, seconds
    };
    ASSERT_EQ(::utime(file.c_str(), &t), 0);
}

std::string frames(std::int64_t from_ms, std::int64_t to_ms) {
    std::string text;
    for (std::int64_t ms = from_ms; ms < to_ms; ms += 500)
        text += frameLine(ms, 3700, -930, 500, 501, 502);
    return text;
}

std::string testLines(int testCase, std::int64_t from_ms, int count) {
    std::string text = stepLine(from_ms, testCase, 1, "rest 600 s");
    for (int i = 0; i < count; ++i)
        text += sampleLine(from_ms + i * 1000, testCase, 1, i, std::to_string(3700 + i), "-1");
    return text;
}

double minTime(const std::vector<double>& t) {
    return t.empty() ? NAN : *std::min_element(t.begin(), t.end());
}

} // namespace

TEST(OneTestAtATime, ASecondTestStartsANewViewAndTheFirstStaysReachable) {
    QTemporaryDir dir;
    const std::string first = dir.filePath("2026-12-24-21-45-SmData.journal").toStdString();
    const std::string second = dir.filePath("2026-12-24-21-46-SmData.journal").toStdString();
    const std::string mcu = dir.filePath("2026-12-24-21-44-McuData.journal").toStdString();
    // The link was connected 10 s before the first test and stays open through both.
    append(mcu, header("McuData", "2026-12-24-21-44-McuData") + frames(t0 - 10000, t0 + 30000));
    append(first, header("SmData", "2026-12-24-21-45-SmData") + testLines(1, t0, 20) + "E " +
                      std::to_string(t0 + 20000) + " finished\n");
    setMtime(first, 1000);
    JournalFollower follower(dir.path().toStdString());
    Recording rec;
    follower.poll(rec, true);
    EXPECT_EQ(rec.rowCount(Source::Sm), 20u);
    // From the test's start on: 60 frames, none of the 20 before it.
    EXPECT_EQ(rec.rowCount(Source::Mcu), 60u);
    EXPECT_EQ(minTime(rec.times(Source::Mcu)), double(t0));
    EXPECT_TRUE(follower.earlierTests().empty());

    // The next test starts without a new Connect, 40 s after the first.
    const std::int64_t t1 = t0 + 40000;
    append(mcu, frames(t0 + 30000, t1 + 10000));
    append(second, header("SmData", "2026-12-24-21-46-SmData") + testLines(2, t1, 5));
    setMtime(second, 2000);
    follower.poll(rec, true);
    ASSERT_EQ(follower.earlierTests().size(), 1u);
    EXPECT_EQ(follower.shownTest(), 1u);
    EXPECT_EQ(rec.rowCount(Source::Sm), 5u);
    EXPECT_EQ(rec.steps().size(), 1u);
    EXPECT_EQ(rec.steps()[0].testCase, 2);
    EXPECT_FALSE(rec.end().has_value());
    EXPECT_EQ(rec.rowCount(Source::Mcu), 20u);
    EXPECT_EQ(minTime(rec.times(Source::Mcu)), double(t1));
    EXPECT_EQ(follower.liveStart_ms(), double(t1));

    const EarlierTest& earlier = follower.earlierTests()[0];
    EXPECT_EQ(earlier.smJournal, first);
    EXPECT_EQ(earlier.start_ms, double(t0));
    ASSERT_TRUE(earlier.sm && earlier.sm->end);
    EXPECT_EQ(earlier.sm->end->how, "finished");
    // Its McuData rows: from its start up to the next test's start.
    ASSERT_TRUE(earlier.mcu);
    EXPECT_EQ(earlier.mcu->mcuRows.size(), 80u);
    EXPECT_EQ(earlier.mcu->mcuRows.front().wallClock_ms, t0);
    EXPECT_EQ(earlier.mcu->mcuRows.back().wallClock_ms, t1 - 500);

    // The report pairs the followed test's logs: McuData from its start on.
    JournalFollower::TestLogs logs = follower.shownLogs();
    EXPECT_EQ(logs.smJournal, second);
    ASSERT_TRUE(logs.sm && logs.mcu);
    EXPECT_EQ(logs.sm->smRows.size(), 5u);
    EXPECT_EQ(mcuRowsBetween(*logs.mcu, logs.sm, logs.mcuFrom_ms, INFINITY).mcuRows.size(), 20u);

    // Back to the first: its rows alone; rows of the followed test wait meanwhile.
    follower.showTest(0, rec);
    EXPECT_EQ(rec.rowCount(Source::Sm), 20u);
    EXPECT_EQ(rec.rowCount(Source::Mcu), 80u);
    ASSERT_TRUE(rec.end().has_value());
    EXPECT_EQ(follower.liveness().holder, JournalHolder::Nobody);
    logs = follower.shownLogs();
    EXPECT_EQ(logs.smJournal, first);
    EXPECT_EQ(logs.keptSm, earlier.sm);
    EXPECT_EQ(logs.keptMcu->mcuRows.size(), 80u);
    append(second, sampleLine(t1 + 5000, 2, 1, 5, "3800", "-1"));
    append(mcu, frames(t1 + 10000, t1 + 11000));
    follower.poll(rec, false);
    EXPECT_EQ(rec.rowCount(Source::Sm), 20u);
    EXPECT_EQ(rec.rowCount(Source::Mcu), 80u);

    // And on to the followed test again, with what came meanwhile.
    follower.showTest(1, rec);
    EXPECT_TRUE(follower.showingLive());
    EXPECT_EQ(rec.rowCount(Source::Sm), 6u);
    EXPECT_EQ(rec.rowCount(Source::Mcu), 22u);
    EXPECT_EQ(minTime(rec.times(Source::Mcu)), double(t1));
}

// Before any test, every McuData row is shown: there is no test to cut them at.
TEST(OneTestAtATime, WithoutATestEveryMcuRowIsShown) {
    QTemporaryDir dir;
    append(dir.filePath("a-McuData.journal").toStdString(),
           header("McuData", "a-McuData") + frames(t0, t0 + 5000));
    JournalFollower follower(dir.path().toStdString());
    Recording rec;
    follower.poll(rec, true);
    EXPECT_EQ(rec.rowCount(Source::Mcu), 10u);
    EXPECT_TRUE(std::isinf(follower.shownLogs().mcuFrom_ms));
}
