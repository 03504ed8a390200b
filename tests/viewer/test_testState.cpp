// The test's true state on real journal files: a lock held as the program holds it, rows that
// stop coming on an injected clock, the lock released (the program killed), and the E line.
#include "fileLock.h"
#include "journalFollower.h"
#include "journalText.h"
#include "testState.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace viewer;
using namespace viewer::test;

namespace {

const std::int64_t t0 = 1798148700000; // 2026-12-24 21:45 UTC

ClockReading wallAt(std::int64_t ms) {
    return {{ms, -1}, ""};
}

class TestStateTest : public ::testing::Test {
protected:
    TestStateTest() : journal_(dir_.filePath("2026-12-24-21-45-SmData.journal").toStdString()) {}
    ~TestStateTest() override { release(); }
    // The program's side: the journal created and locked as the journal writer does it.
    void startHeld(const std::string& rows) {
        { std::ofstream create(journal_); }
        fd_ = platform::openLockedFile(journal_);
        ASSERT_GE(fd_, 0);
        append(journal_, header("SmData", "2026-12-24-21-45-SmData") + rows);
    }
    void release() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    TestStatus statusAt(std::int64_t now_ms) {
        follower_.poll(rec_, true);
        return testStatus(rec_, follower_.liveness(), wallAt(now_ms), true);
    }
    QTemporaryDir dir_;
    std::string journal_;
    int fd_ = -1;
    Recording rec_;
    JournalFollower follower_{dir_.path().toStdString()};
};

std::string samples(int step, std::int64_t from_ms, int count, int period_ms) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += sampleLine(from_ms + std::int64_t(i) * period_ms, 1, step, i, "3700", "-930");
    return text;
}

} // namespace

TEST_F(TestStateTest, HeldRowsStoppingReleasedAndEnded) {
    startHeld(stepLine(t0, 1, 1, "constant current -930 mA until below 2500 mV") +
              samples(1, t0, 30, 1000));
    const std::int64_t last = t0 + 29000;
    TestStatus s = statusAt(last + 2000);
    EXPECT_EQ(s.state, TestState::Running);
    EXPECT_EQ(s.samplePeriod_s, 1.0);
    EXPECT_EQ(testStatusText(s), "running");
    EXPECT_FALSE(needsAttention(s.state));

    // Ten periods and a little: still held, but no row has come.
    s = statusAt(last + 10000);
    EXPECT_EQ(s.state, TestState::Running);
    s = statusAt(last + 10001);
    EXPECT_EQ(s.state, TestState::Silent);
    s = statusAt(last + 185000);
    EXPECT_EQ(s.state, TestState::Silent);
    EXPECT_TRUE(needsAttention(s.state));
    const std::string silent = testStatusText(s);
    EXPECT_NE(silent.find("no sample for 00:03:05"), std::string::npos) << silent;
    EXPECT_NE(silent.find(localTimeText(double(last))), std::string::npos) << silent;
    EXPECT_EQ(silent.find("cannot be told"), std::string::npos) << silent;

    // The program is killed: nobody holds the journal, however fresh its rows.
    release();
    s = statusAt(last + 1000);
    EXPECT_EQ(s.state, TestState::Stopped);
    EXPECT_TRUE(needsAttention(s.state));
    EXPECT_EQ(testStatusText(s), "stopped without an end: its program has gone; the last row at " +
                                     localTimeText(double(last)) +
                                     "; the test did not end, the source-measure unit's output "
                                     "may still be on");

    // An E line is the end, held or not.
    append(journal_, "E " + std::to_string(last + 500) + " finished\n");
    s = statusAt(last + 999999);
    EXPECT_EQ(s.state, TestState::Ended);
    EXPECT_EQ(testStatusText(s), "finished");
}

// A removed journal without its E line (placed by a recovery after a crash) was not ended.
TEST_F(TestStateTest, ARemovedJournalWithoutItsEndStopped) {
    startHeld(stepLine(t0, 1, 1, "rest 600 s") + samples(1, t0, 3, 1000));
    EXPECT_EQ(statusAt(t0 + 3000).state, TestState::Running);
    release();
    ASSERT_EQ(::unlink(journal_.c_str()), 0);
    follower_.poll(rec_, true);
    EXPECT_TRUE(follower_.removed(Source::Sm));
    EXPECT_EQ(statusAt(t0 + 3000).state, TestState::Stopped);
}

// The silence allowed follows the running step's own sample period, never below the minimum.
TEST(TestState, SilenceIsCountedInTheStepsSamplePeriods) {
    struct Case {
        int period_ms;
        int rows;
        double period_s;  // as measured
        double allowed_s; // the longest silence still running
    };
    const Case cases[] = {
        {1000, 30, 1, 10},
        {5000, 12, 5, 50},
        {200, 40, 0.2, minimumSilence_s},
        {1000, 1, 1, 10}, // one sample: the test steps' period
    };
    for (const Case& c : cases) {
        Recording rec;
        rec.addSmSample(double(t0 - 100000), 3600, 0); // the step before: not counted
        rec.addStep({double(t0), 1, 2, "step"});
        for (int i = 0; i < c.rows; ++i)
            rec.addSmSample(double(t0 + std::int64_t(i) * c.period_ms), 3700, -930);
        const std::int64_t last = t0 + std::int64_t(c.rows - 1) * c.period_ms;
        Liveness live{JournalHolder::Program, true, {last, -1}, ""};
        EXPECT_DOUBLE_EQ(samplePeriod_s(rec), c.period_s) << c.period_ms;
        const auto at = [&](double s) {
            return testStatus(rec, live, wallAt(last + std::int64_t(s * 1000)), true).state;
        };
        EXPECT_EQ(at(c.allowed_s), TestState::Running) << c.period_ms;
        EXPECT_EQ(at(c.allowed_s + 0.01), TestState::Silent) << c.period_ms;
        // Unknown holder: silence alone tells, and the text says what cannot be told.
        live.holder = JournalHolder::Unknown;
        const TestStatus unknown =
            testStatus(rec, live, wallAt(last + std::int64_t(c.allowed_s * 1000) + 10), true);
        EXPECT_NE(testStatusText(unknown).find("cannot be told"), std::string::npos);
    }
}

// One boot: the boot clock measures the silence, so a wall clock stepped by NTP does not.
TEST(TestState, TheBootClockOfOneBootMeasuresTheSilence) {
    Recording rec;
    rec.addStep({double(t0), 1, 1, "rest"});
    rec.addSmSample(double(t0), 3700, -1);
    const Liveness live{JournalHolder::Program, true, {t0, 500000}, "boot-a"};
    // The wall clock went back an hour, the boot clock on by two seconds.
    const ClockReading sameBoot{{t0 - 3600000, 502000}, "boot-a"};
    TestStatus s = testStatus(rec, live, sameBoot, true);
    EXPECT_EQ(s.state, TestState::Running);
    EXPECT_EQ(s.silence_s, 2);
    // Another boot: only the wall clock is comparable.
    const ClockReading otherBoot{{t0 + 60000, 1000}, "boot-b"};
    s = testStatus(rec, live, otherBoot, true);
    EXPECT_EQ(s.state, TestState::Silent);
    EXPECT_EQ(s.silence_s, 60);
    // Workbooks: a finished log, whatever the clock.
    EXPECT_EQ(testStatus(rec, live, otherBoot, false).state, TestState::FinishedLog);
    EXPECT_EQ(testStatus(Recording{}, Liveness{}, otherBoot, true).state, TestState::None);
}
