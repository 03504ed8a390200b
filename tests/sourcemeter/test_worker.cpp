// The source-meter worker end to end on the simulated bench: Connect, Start test, End test,
// their ordering during a test, failures and the SmData files they leave.
#include "openpyxl.h"
#include "restrictedFolder.h"
#include "workerFixture.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace smtest;
using sourcemeter::FailureSource;
using sourcemeter::SmEvent;
using sourcemeter::TestEnd;

namespace {
int countOf(const std::vector<std::string>& v, const std::string& text) {
    return int(std::count(v.begin(), v.end(), text));
}
} // namespace

TEST_F(WorkerFixture, ConnectOpensTheResourceOfThePortAndShowsTheIdentity) {
    startWorker();
    connectInstrument();
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        EXPECT_EQ(record->resources, (std::vector<std::string>{"ASRL12::INSTR"}));
    }
    EXPECT_EQ(spy->logs(), QStringList{identity()});
    ASSERT_EQ(smEvents->kinds(), std::vector<SmEvent::Kind>{SmEvent::Kind::Opened});
    EXPECT_EQ(smEvents->events[0].identity, identity().toStdString());
    SM_EVENTUALLY_EQ(bench->channel().displayScreen, std::string("SMUA"));
    const std::vector<Exchange> ex = bench->exchanges();
    ASSERT_EQ(ex.size(), 2u);
    EXPECT_EQ(ex[0].text, "*IDN?");
    EXPECT_EQ(ex[0].kind, Exchange::Kind::Query);
    EXPECT_EQ(ex[1].text, "display.screen = display.SMUA");
    EXPECT_EQ(bench->timeouts(), std::vector<int>{500});
    EXPECT_EQ(worker->requests().comName(), "COM12");
    EXPECT_EQ(worker->requests().portOpenFlag, 0);
}

TEST_F(WorkerFixture, ConnectWithoutAnAnswerFailsAndTheNextConnectStartsAfresh) {
    startWorker();
    bench->injectFault(smusim::Fault::NoReply, 1);
    worker->openComPort(port);
    SM_EVENTUALLY_EQ(spy->logs(), QStringList{smOpenFailedText});
    bench->injectFault(smusim::Fault::None, 0);
    connectInstrument();
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->created, 2); // a new resource manager and resource each time
}

TEST_F(WorkerFixture, AFailedOpenIsReported) {
    startWorker();
    record->failOpen = true;
    worker->openComPort(port);
    SM_EVENTUALLY_EQ(spy->logs(), QStringList{smOpenFailedText});
    ASSERT_EQ(smEvents->kinds(), std::vector<SmEvent::Kind>{SmEvent::Kind::OpenFailed});
    ASSERT_TRUE(smEvents->events[0].failure);
    EXPECT_EQ(smEvents->events[0].failure->source, FailureSource::Instrument);
    EXPECT_FALSE(smEvents->events[0].failure->cause.empty());
}

TEST_F(WorkerFixture, StartTestBeforeAnyConnect) {
    startWorker();
    worker->startTest(0);
    SM_EVENTUALLY(spy->hasLog("Connection failed!"));
    SM_EVENTUALLY_EQ(worker->requests().startTestFlag.load(), 0);
    EXPECT_EQ(spy->trace(), (QStringList{"log:Test start!", "log:Connection failed!", "clear"}));
    EXPECT_TRUE(smDataFiles().isEmpty());
    EXPECT_EQ(spy->doneCount(), 0);
}

TEST_F(WorkerFixture, EndTestWithNoTestRunning) {
    startWorker();
    worker->endTest(1);
    EXPECT_EQ(spy->trace(), QStringList{"log:No test is doing!"});
    worker->endTest();
    worker->excelSave();
    EXPECT_EQ(spy->trace(), QStringList{"log:No test is doing!"});
    EXPECT_TRUE(smDataFiles().isEmpty());
}

TEST_F(WorkerFixture, EndTestDuringAStep) {
    startWorker();
    connectInstrument();
    clock->hold();
    worker->startTest(0);
    ASSERT_TRUE(clock->waitForSleeper(std::chrono::milliseconds(waitMs))); // after the first sample
    SM_EVENTUALLY_EQ(spy->samples, 1);

    worker->endTest(1);
    // At once, before any event is processed: the output is off and the test reported ended.
    EXPECT_EQ(spy->trace(), (QStringList{"log:" + identity(), "log:Test start!", "log:End test succeed!", "done"}));
    EXPECT_FALSE(bench->channel().outputOn);
    EXPECT_EQ(written().back(), "smua.source.output =  smua.OUTPUT_OFF");

    clock->advance(1.0); // the step's next tick: one more sample, then the test runs out
    ASSERT_TRUE(waitForFinished());
    EXPECT_EQ(spy->samples, 2);
    EXPECT_EQ(spy->trace(), (QStringList{"log:" + identity(), "log:Test start!", "log:End test succeed!", "done",
                                             "done", "log:Testcase is finished.", "clear"}));
    // The steps after End test sent nothing: the last command is the second sample's.
    EXPECT_EQ(bench->exchanges().back().text, "print(smua.measure.v())");
    EXPECT_FALSE(bench->channel().outputOn);
    const QStringList files = smDataFiles();
    ASSERT_EQ(files.size(), 1);
    const QJsonObject book = testsupport::readWithOpenpyxl(filePath(files[0]));
    EXPECT_EQ(book["cells"].toObject()["Sheet"].toArray().size(), 3); // headings and two samples
    // The events say what happened: the test was ended first, and the log placed is its file.
    EXPECT_EQ(smEvents->kinds(), (std::vector<SmEvent::Kind>{SmEvent::Kind::Opened, SmEvent::Kind::TestStarted,
                                                             SmEvent::Kind::EndTestDone, SmEvent::Kind::TestEnded}));
    const SmEvent* ended = smEvents->last(SmEvent::Kind::TestEnded);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->end, TestEnd::Ended);
    ASSERT_EQ(ended->placed.size(), 1u);
    EXPECT_EQ(ended->placed[0].path, filePath(files[0]).toStdString());
    EXPECT_EQ(ended->placed[0].rows, 2);
    const SmEvent* step = smEvents->last(SmEvent::Kind::StepStarted);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->step.step, 1);
}

TEST_F(WorkerFixture, StartTestDuringATestEndsTheOldAndRunsTheNew) {
    startWorker();
    connectInstrument();
    clock->hold();
    worker->startTest(2);
    ASSERT_TRUE(clock->waitForSleeper(std::chrono::milliseconds(waitMs)));
    worker->startTest(0); // at once after the old test's End, the new request
    EXPECT_EQ(spy->trace(), (QStringList{"log:" + identity(), "log:Test start!", "log:End test succeed!", "done",
                                             "log:Test start!"}));
    const std::size_t before = bench->exchanges().size();
    clock->advance(1.0);
    // The old test takes its last sample and winds up; the new one sets up and sleeps.
    SM_EVENTUALLY(spy->hasLog("Testcase is finished."));
    ASSERT_TRUE(clock->waitForSleeper(std::chrono::milliseconds(waitMs)));
    SM_EVENTUALLY_EQ(smDataFiles().size(), 1);
    std::vector<std::string> after;
    const std::vector<Exchange> ex = bench->exchanges();
    for (std::size_t k = before; k < ex.size(); ++k)
        after.push_back(ex[k].text);
    // The old test's last sample, then test case 0 from its first step: charging at 4.2 V.
    ASSERT_GE(after.size(), 5u + 9u);
    EXPECT_EQ(after[4], "print(smua.measure.v())");
    EXPECT_EQ(std::vector<std::string>(after.begin() + 5, after.begin() + 14),
              (std::vector<std::string>{"smua.reset()", "smua.sense = smua.SENSE_REMOTE",
                                        "smua.source.func = smua.OUTPUT_DCVOLTS",
                                        "smua.source.autorangev = smua.AUTORANGE_ON", "smua.source.levelv = 4.2",
                                        "smua.source.limiti = 1.86", "smua.measure.autorangei = smua.AUTORANGE_ON",
                                        "display.smua.measure.func = display.MEASURE_DCAMPS",
                                        "smua.source.output = smua.OUTPUT_ON"}));
    EXPECT_EQ(worker->requests().startTestFlag, 1); // the new request survived the old test's end
    EXPECT_EQ(worker->smDataLog().rows().size(), 1u); // a fresh log for the new test

    worker->endTest(1);
    clock->advance(1.0);
    ASSERT_TRUE(waitForFinished(2));
    // Two logs of the same minute: the second does not replace the first.
    const QStringList files = smDataFiles();
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[1].endsWith("-SmData-2.xlsx") || files[0].endsWith("-SmData-2.xlsx")) << files.join(" ").toStdString();
}

TEST_F(WorkerFixture, ConnectDuringATestEndsTheTestBeforeConnecting) {
    startWorker();
    connectInstrument();
    clock->hold();
    worker->startTest(1);
    ASSERT_TRUE(clock->waitForSleeper(std::chrono::milliseconds(waitMs)));
    worker->openComPort(port);
    EXPECT_EQ(spy->trace().mid(2), (QStringList{"log:End test succeed!", "done"}));
    clock->release();
    SM_EVENTUALLY_EQ(spy->logs().count(identity()), 2);
    EXPECT_EQ(spy->trace().mid(2), (QStringList{"log:End test succeed!", "done", "done",
                                                    "log:Testcase is finished.", "clear", "log:" + identity()}));
    std::lock_guard<std::mutex> lock(record->mutex);
    EXPECT_EQ(record->created, 2);
}

TEST_F(WorkerFixture, ATimeOutInTheMiddleOfATestSwitchesTheOutputOffAndSavesTheRows) {
    startWorker(20.0);
    connectInstrument();
    // Query 1 was the identity; each sample queries twice: the 10th sample's voltage fails.
    bench->injectFault(smusim::Fault::NoReply, 21);
    worker->startTest(0);
    SM_EVENTUALLY(spy->hasLog("Connection failed!"));
    SM_EVENTUALLY_EQ(worker->requests().startTestFlag.load(), 0);
    EXPECT_EQ(spy->trace().mid(1), (QStringList{"log:Test start!", "log:Connection failed!", "clear"}));
    EXPECT_EQ(spy->samples, 9);
    // The source was on for the charge; after the failure it is off.
    EXPECT_FALSE(bench->channel().outputOn);
    EXPECT_EQ(written().back(), "smua.source.output = smua.OUTPUT_OFF");
    EXPECT_EQ(countOf(written(), "smua.source.output = smua.OUTPUT_ON"), 1);
    EXPECT_EQ(spy->doneCount(), 0);
    const QStringList files = smDataFiles();
    ASSERT_EQ(files.size(), 1);
    // The instrument's failure, with the log it left.
    const SmEvent* ended = smEvents->last(SmEvent::Kind::TestEnded);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->end, TestEnd::Failed);
    ASSERT_TRUE(ended->failure);
    EXPECT_EQ(ended->failure->source, FailureSource::Instrument);
    ASSERT_EQ(ended->placed.size(), 1u);
    EXPECT_EQ(ended->placed[0].path, filePath(files[0]).toStdString());
    const QJsonArray rows = testsupport::readWithOpenpyxl(filePath(files[0]))["cells"].toObject()["Sheet"].toArray();
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows[9].toArray()[0].toObject()["v"].toInt(), 8);
}

TEST_F(WorkerFixture, AReplyThatIsNoNumberFailsTheTest) {
    startWorker(20.0);
    connectInstrument();
    bench->injectFault(smusim::Fault::NotANumber, 4);
    worker->startTest(3);
    SM_EVENTUALLY(spy->hasLog("Connection failed!"));
    EXPECT_EQ(spy->samples, 1);
    EXPECT_FALSE(bench->channel().outputOn);
    SM_EVENTUALLY_EQ(smDataFiles().size(), 1);
}

TEST_F(WorkerFixture, AFailedSaveIsReportedAndItsRowsKeptForTheCloseSave) {
    const testsupport::NoFallbackFolder nowhereElse(dir.path().toStdString());
    const QString missing = dir.filePath("not-yet");
    startWorker(95.0, missing.toStdString());
    connectInstrument();
    worker->startTest(0);
    SM_EVENTUALLY(spy->hasLog("Connection failed!"));
    const QStringList logs = spy->logs();
    ASSERT_GE(logs.size(), 2);
    EXPECT_TRUE(logs[logs.size() - 2].startsWith("SmData save failed! ")) << logs.join("|").toStdString();
    EXPECT_FALSE(spy->hasLog("Testcase is finished."));
    EXPECT_EQ(spy->doneCount(), 0);
    const int samples = spy->samples;
    EXPECT_GT(samples, 7201);
    SM_EVENTUALLY_EQ(worker->requests().startTestFlag.load(), 0);
    EXPECT_EQ(int(worker->smDataLog().keptRows()), samples);
    EXPECT_TRUE(worker->smDataLog().rows().empty());
    // The disk's failure, not the instrument's: the save's cause, the rows kept and the journal
    // that holds them (in the log's own folder, which took no workbook).
    const SmEvent* saveFailed = smEvents->last(SmEvent::Kind::SaveFailed);
    ASSERT_TRUE(saveFailed);
    ASSERT_TRUE(saveFailed->failure);
    EXPECT_EQ(saveFailed->failure->source, FailureSource::Disk);
    EXPECT_EQ("SmData save failed! " + saveFailed->failure->cause, logs[logs.size() - 2].toStdString());
    EXPECT_EQ(int(saveFailed->rowsKept), samples);
    const SmEvent* ended = smEvents->last(SmEvent::Kind::TestEnded);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->end, TestEnd::Failed);
    ASSERT_TRUE(ended->failure);
    EXPECT_EQ(ended->failure->source, FailureSource::Disk);
    EXPECT_TRUE(ended->placed.empty());

    ASSERT_TRUE(QDir().mkpath(missing));
    worker->excelSave(); // the window close
    worker->waitForSaves();
    const QStringList files = QDir(missing).entryList({"*SmData*.xlsx"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(testsupport::readWithOpenpyxl(missing + "/" + files[0])["cells"].toObject()["Sheet"].toArray().size(),
              samples + 1);
    EXPECT_EQ(worker->smDataLog().keptRows(), 0u);
    SM_EVENTUALLY(smEvents->last(SmEvent::Kind::Placed) != nullptr);
    const SmEvent* placed = smEvents->last(SmEvent::Kind::Placed);
    ASSERT_EQ(placed->placed.size(), 1u);
    EXPECT_EQ(placed->placed[0].path, (missing + "/" + files[0]).toStdString());
}

TEST_F(WorkerFixture, ProgramEndDuringATestReturns) {
    startWorker();
    connectInstrument();
    clock->hold();
    worker->startTest(1);
    ASSERT_TRUE(clock->waitForSleeper(std::chrono::milliseconds(waitMs)));
    ASSERT_TRUE(bench->channel().outputOn); // charging
    worker->stopAndWait();
    EXPECT_TRUE(worker->isFinished());
    // Ended without the window's close: the cell is not left on the source and the sample
    // taken is not lost.
    EXPECT_FALSE(bench->channel().outputOn);
    EXPECT_EQ(written().back(), "smua.source.output = smua.OUTPUT_OFF");
    const QStringList files = smDataFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(testsupport::readWithOpenpyxl(filePath(files[0]))["cells"].toObject()["Sheet"].toArray().size(), 2);
}
