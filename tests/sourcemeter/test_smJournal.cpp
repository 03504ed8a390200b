// The SmData journal as the test runner fills it: every step of each test case announced with
// its place and its words, every row tagged with the step that took it; and, with the worker,
// a test's journal from its first sample to its removal at the save; a plan's journal.
#include "journalParser.h"
#include "journalRecovery.h"
#include "journalSyncer.h"
#include "openpyxl.h"
#include "smDataLog.h"
#include "testCases.h"
#include "testPlan.h"
#include "testSteps.h"
#include "workerFixture.h"

#include <QJsonArray>
#include <numeric>

using namespace sourcemeter;

using namespace smtest;

namespace {

QStringList journalsIn(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList({"*.journal"}, QDir::Files);
}

journal::JournalParser::Contents theJournal(const QTemporaryDir& dir) {
    journal::JournalSyncer::instance()->flushAll();
    const QStringList names = journalsIn(dir);
    EXPECT_EQ(names.size(), 1) << names.join(",").toStdString();
    return journal::readJournal(dir.filePath(names.value(0)).toStdString());
}

} // namespace

TEST(SmJournalSteps, EveryStepOfEachCaseIsAnnouncedAndTagsItsRows) {
    struct Case {
        int testcaseMode;
        int steps;
        std::vector<std::pair<int, std::string>> words; // step, description
    } cases[] = {
        {0, 2,
         {{1, "constant voltage 4200 mV, current limit 1860 mA, until the current is below 155 mA"},
          {2, "rest 7200 s, output off"}}},
        {1, 5,
         {{3, "pulse train -310 mA above 3600 mV, else -310 mA, on 1200 s, off 7200 s, until at most 2450 mV or at "
              "least 4400 mV"}}},
        {2, 16,
         {{3, "current staircase -2000 mA to 0 mA in steps of 10 mA, 4 s each, until below 2500 mV or above 4350 mV"},
          {5, "constant current -930 mA until below 2500 mV or above 4250 mV"},
          {16, "rest 600 s, output off"}}},
        {3, 18,
         {{5, "pulse train 930 mA above 3600 mV, else 620 mA, on 3600 s, off 1200 s, until at most 2800 mV or at "
              "least 4200 mV"}}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        SimClock clock;
        // 0 A and 5 V end every step but the rests at their first sample.
        RecordingLink link(clock, replies([](int) { return 0.0; }, [](int) { return 5.0; }));
        SmDataLog log(dir.path().toStdString());
        log.enableJournal();
        SmCommands commands(link, log, nullptr);
        TestSteps steps(commands, clock, [] { return true; });
        steps.setStepListener([&](int testCase, int step, const std::string& d) { log.stepStarted(testCase, step, d); });
        TestCases(steps).run(c.testcaseMode);

        const auto j = theJournal(dir);
        EXPECT_EQ(j.kind, journal::Kind::SmData);
        EXPECT_EQ(j.stem, log.sheetTitle());
        ASSERT_EQ(int(j.steps.size()), c.steps) << "case " << c.testcaseMode;
        for (int k = 0; k < c.steps; ++k) {
            EXPECT_EQ(j.steps[std::size_t(k)].testCase, c.testcaseMode + 1);
            EXPECT_EQ(j.steps[std::size_t(k)].step, k + 1);
        }
        for (const auto& [step, words] : c.words)
            EXPECT_EQ(j.steps[std::size_t(step - 1)].description, words) << "case " << c.testcaseMode;
        // Every step took samples (0 A and 5 V end each at its first, the rests last), so the
        // rows' steps run through 1..n in order; each row keeps the log's time stamp.
        ASSERT_EQ(j.smRows.size(), log.rows().size());
        std::vector<int> stepsSeen;
        for (std::size_t r = 0; r < j.smRows.size(); ++r) {
            if (stepsSeen.empty() || stepsSeen.back() != j.smRows[r].step)
                stepsSeen.push_back(j.smRows[r].step);
            EXPECT_EQ(j.smRows[r].testCase, c.testcaseMode + 1);
            EXPECT_EQ(j.smRows[r].timeStamp_s, log.rows()[r].timeStamp);
            EXPECT_EQ(j.smRows[r].vcell_mV, 5000.0);
        }
        std::vector<int> all(std::size_t(c.steps));
        std::iota(all.begin(), all.end(), 1);
        EXPECT_EQ(stepsSeen, all) << "case " << c.testcaseMode;
        EXPECT_FALSE(j.end);
    }
}

TEST_F(WorkerFixture, ATestsJournalFollowsItAndGoesWithItsSave) {
    startWorker();
    connectInstrument();
    clock->hold();
    worker->startTest(2);
    ASSERT_TRUE(clock->waitForSleeper(std::chrono::milliseconds(waitMs))); // after the first sample
    SM_EVENTUALLY_EQ(spy->samples, 1);
    auto j = theJournal(dir);
    ASSERT_EQ(j.steps.size(), 1u);
    EXPECT_EQ(j.steps[0].testCase, 3);
    EXPECT_EQ(j.steps[0].description,
              "constant voltage 4000 mV, current limit 1860 mA, until the current is below 310 mA");
    ASSERT_EQ(j.smRows.size(), 1u);
    EXPECT_FALSE(j.end);

    worker->endTest(1);
    j = theJournal(dir);
    ASSERT_TRUE(j.end);
    EXPECT_EQ(j.end->how, "ended");

    clock->advance(1.0); // the step's last sample, then the save
    ASSERT_TRUE(waitForFinished());
    EXPECT_TRUE(journalsIn(dir).isEmpty());
    const QStringList files = smDataFiles();
    ASSERT_EQ(files.size(), 1);
    const QJsonArray rows = testsupport::readWithOpenpyxl(filePath(files[0]))["cells"].toObject()["Sheet"].toArray();
    EXPECT_EQ(rows.size(), 3);
}

TEST_F(WorkerFixture, APlanRunsAsATestAndItsJournalNamesItAndRecovers) {
    startWorker();
    connectInstrument();
    clock->hold();
    const TestPlan plan = {{RestStep{3}}, {ConstantCurrentStep{-930, 2500, 4250, 2}}};
    worker->startPlan(plan, "shortCycle");
    ASSERT_TRUE(clock->waitForSleeper(std::chrono::milliseconds(waitMs)));
    SM_EVENTUALLY_EQ(spy->samples, 1);
    auto j = theJournal(dir);
    ASSERT_EQ(j.steps.size(), 1u);
    EXPECT_EQ(j.steps[0].testCase, planTestCase);
    EXPECT_EQ(j.steps[0].description, "rest 3 s, output off # plan shortCycle");
    ASSERT_EQ(j.smRows.size(), 1u);
    EXPECT_EQ(j.smRows[0].testCase, planTestCase);

    // The journal as a crash would leave it is recovered like any test's.
    {
        QTemporaryDir other;
        const QString name = journalsIn(dir).value(0);
        ASSERT_TRUE(QFile::copy(dir.filePath(name), other.filePath(name)));
        const auto reports = recovery::recoverJournals(other.path().toStdString());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].outcome, recovery::RecoveryReport::Outcome::Recovered) << reports[0].text();
        EXPECT_EQ(QDir(other.path()).entryList({"*.xlsx"}, QDir::Files).size(), 1);
    }

    clock->release();
    ASSERT_TRUE(waitForFinished());
    EXPECT_EQ(spy->trace().mid(1),
              (QStringList{"log:Test start!", "done", "log:Testcase is finished.", "clear"}));
    EXPECT_TRUE(journalsIn(dir).isEmpty());
    // 4 rest samples (0..3 s), 3 at constant current (0..2 s); the source goes off at the end.
    EXPECT_EQ(spy->samples, 7);
    const std::vector<std::string> w = written();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.back(), smcmd::outputOff);
    EXPECT_EQ(std::count(w.begin(), w.end(), "smua.source.leveli = -0.93"), 1);
    const QStringList files = smDataFiles();
    ASSERT_EQ(files.size(), 1);
}
