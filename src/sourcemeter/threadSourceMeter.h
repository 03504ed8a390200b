#pragma once
// Thread_SmComToolHandle: the source-meter worker. Its thread runs the worker loop: port
// discovery, then the open phase (the instrument connection) and the test phase (a test case,
// or a plan). The GUI thread calls openComPort, startTest (startPlan), endTest and excelSave,
// and runs the two log conversions, which only share signalComLog with the worker.
//
// Thread ownership: the request state, the instrument link and the SmData log are shared with
// the GUI thread, each behind its own lock; the command layer, the steps and the test cases
// run only in the worker thread.
//
// Saves. The test phase saves its log in the worker thread, before it reports the test
// finished. excelSave() from the GUI thread (the window close) hands the log over and runs the
// save in the worker's save thread (platform::JobThread); a failure is reported afterwards
// and its rows kept for the next save. The destructor waits for the saves under way, tries
// kept rows once more and reports what could still not be saved on stderr.
#include "clock.h"
#include "comPort.h"
#include "instrumentLink.h"
#include "portDiscovery.h"
#include "resourceManager.h"
#include "jobThread.h"
#include "smCommands.h"
#include "smDataLog.h"
#include "smEvent.h"
#include "smRequestState.h"
#include "testCases.h"
#include "testSteps.h"
#include "wakeup.h"

#include <QMetaType>
#include <QThread>
#include <QVariantList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class Thread_SmComToolHandle : public QThread {
    Q_OBJECT
public:
    // Where the worker meets the outside world. The program uses the defaults; tests inject a
    // port listing, an in-process instrument, a simulated clock and a log folder.
    struct Seams {
        std::shared_ptr<serial::PortLister> lister = std::make_shared<serial::SystemPortLister>();
        // A new resource manager for every open phase.
        std::function<std::unique_ptr<visa::ResourceManager>()> resourceManager = [] {
            return std::make_unique<visa::ResourceManager>();
        };
        std::shared_ptr<common::Clock> clock = std::make_shared<common::SteadyClock>();
        // Where the SmData logs go; empty: the working directory.
        std::string logDirectory;
    };

    // signalComData's list.
    static constexpr int dataSampleNumber = 0, dataVcell_mV = 1, dataIcell_mA = 2, dataSize = 3;

    explicit Thread_SmComToolHandle(
        std::shared_ptr<serial::PortLister> lister = std::make_shared<serial::SystemPortLister>(),
        QObject* parent = nullptr);
    explicit Thread_SmComToolHandle(Seams seams, QObject* parent = nullptr);
    ~Thread_SmComToolHandle() override;

    void openComPort(const QString& comName);
    void startTest(int testcaseMode);
    // Runs a checked plan as a test: the same test phase as startTest (journal, log, saves,
    // output off at every end, also after a plan's last step, signals). Its steps are test case 0 in the journal, each P
    // line naming the plan (journal::withPlanName). The plan must have passed plan::parsePlan.
    void startPlan(sourcemeter::TestPlan plan, std::string name);
    void endTest(int replyEnable = 0);
    void excelInit();
    void excelSave();
    void paramFileConversion(const QString& fileName);
    void runFileConversion(const QString& fileName);

    // Program end: ends the worker loop and waits for the thread. Interrupts every sleep and
    // refuses further test exchanges, so the worker stops within one exchange's time-out
    // (500 ms); a test still requested then gets one short output-off attempt and its unsaved
    // rows are written. Not part of normal operation.
    void stopAndWait();
    // Blocks until every save handed to the save thread so far is done.
    void waitForSaves();
    // Rows that no save could place (no folder took them); after waitForSaves, at the close.
    std::size_t unsavedRows() const;

    // For tests and diagnostics: the shared state as the worker sees it.
    const sourcemeter::SmRequestState& requests() const { return requests_; }
    const sourcemeter::SmDataLog& smDataLog() const { return log_; }

signals:
    void signalComPort(const QString& text);
    // One for each thing that happens, in the thread it happens in (queued to a receiver of
    // another thread); each event with a status text is followed at once by signalComLog
    // with statusText(event).
    void signalEvent(const sourcemeter::SmEvent& event);
    void signalTestDone(int done);
    // One list per sample (the indices below); an empty list at a test's end.
    void signalComData(const QVariantList& data);
    void signalComLog(const QString& text);
    // The first time a journal or workbook of this tab goes to the fallback folder
    // (platform::fallbackText); raised in the thread that wrote it.
    void signalFolderNotice(const QString& text);

protected:
    void run() override;

private:
    // The command layer's way to the instrument during a test phase: the shared link, with
    // "still requested" taken from the ticket of the test that runs.
    class TestLink : public sourcemeter::SmLink {
    public:
        explicit TestLink(Thread_SmComToolHandle& owner) : owner_(owner) {}
        void write(const std::string& command) override;
        std::string query(const std::string& command) override;
        bool writeWhileRunning(const std::string& command) override;

    private:
        void refuseWhenStopping() const;
        Thread_SmComToolHandle& owner_;
    };

    // signalEvent, and signalComLog with its status text when it has one.
    void raise(const sourcemeter::SmEvent& event);
    void openPhase(const sourcemeter::SmRequestState::OpenTicket& ticket);
    void testPhase(const sourcemeter::SmRequestState::TestTicket& ticket);
    // Saves the log; a failed save is reported (SaveFailed) and its rows kept.
    sourcemeter::SmDataLog::SaveResult saveLog();
    // Reports a failed save; false when it failed. With `placedEvent` a save that placed
    // files is told as Placed.
    bool reportSave(const sourcemeter::SmDataLog::SaveResult& result, bool placedEvent);
    // The end of a test phase cut short by stopAndWait.
    void windUpAtProgramEnd(const sourcemeter::SmRequestState::TestTicket& ticket);
    bool testRunning() const;

    Seams seams_;
    // The end of run(), told through a standard lock as well as QThread::wait(), so that
    // ThreadSanitizer (blind to Qt's own locks) sees the worker's writes end before destruction.
    std::mutex exitMutex_;
    std::condition_variable exitCv_;
    bool exited_ = false;
    COM comPort;
    serial::PortDiscovery discovery_;
    platform::Wakeup waker_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> folderNoticeGiven_{false};

    sourcemeter::SmRequestState requests_;
    sourcemeter::InstrumentLink instrument_;
    sourcemeter::SmDataLog log_;
    TestLink testLink_;
    sourcemeter::SmCommands commands_;
    sourcemeter::TestSteps steps_;
    sourcemeter::TestCases cases_;
    // The ticket of the test phase that runs; worker thread only.
    sourcemeter::SmRequestState::TestTicket runningTicket_;

    // Last: it ends (running what is queued) before the log it saves.
    platform::JobThread saves_;
};

Q_DECLARE_METATYPE(sourcemeter::SmEvent)
