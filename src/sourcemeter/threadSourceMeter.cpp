#include "threadSourceMeter.h"

#include "fallbackFolder.h"
#include "logging.h"
#include "planTag.h"
#include "portName.h"
#include "visaError.h"

#include <chrono>
#include <stdexcept>

using namespace serial;
using namespace sourcemeter;

namespace {
// How often an idle worker lists the ports: a port that comes or goes shows within this time.
// How often the ports are listed when the lister cannot tell of changes by events.
constexpr std::chrono::milliseconds portListInterval(250);
// The VISA time-out of every exchange with the instrument.
constexpr int instrumentTimeout_ms = 500;
// The one attempt to switch the source off after a failed test does not wait for long.
constexpr int switchOffTimeout_ms = 200;

void logSwitchOffFailure(const std::string& cause) {
    if (!cause.empty())
        qCWarning(common::lcSourcemeter, "switching the output off failed: %s", cause.c_str());
}

// An exchange refused because the program is ending.
class Stopping : public std::runtime_error {
public:
    Stopping() : std::runtime_error("the program is ending") {}
};

// A test phase that failed because its log could not be saved: the disk's failure.
class SaveError : public std::runtime_error {
public:
    explicit SaveError(const std::string& cause) : std::runtime_error(cause) {}
};

SmEvent eventOf(SmEvent::Kind kind) {
    SmEvent event;
    event.kind = kind;
    return event;
}

Failure failureOf(FailureSource source, std::string cause) {
    Failure failure;
    failure.source = source;
    failure.cause = std::move(cause);
    return failure;
}
} // namespace

namespace {
Thread_SmComToolHandle::Seams withLister(std::shared_ptr<PortLister> lister) {
    Thread_SmComToolHandle::Seams seams;
    seams.lister = std::move(lister);
    return seams;
}
} // namespace

Thread_SmComToolHandle::Thread_SmComToolHandle(std::shared_ptr<PortLister> lister, QObject* parent)
    : Thread_SmComToolHandle(withLister(std::move(lister)), parent) {}

Thread_SmComToolHandle::Thread_SmComToolHandle(Seams seams, QObject* parent)
    : QThread(parent), seams_(std::move(seams)), comPort(seams_.lister),
      discovery_(comPort.lister()), log_(seams_.logDirectory), testLink_(*this),
      commands_(testLink_, log_,
                [this](const SmSample& s) {
                    emit signalComData({s.sampleNumber, s.vcell_mV, s.icell_mA});
                }),
      steps_(commands_, *seams_.clock, [this] { return testRunning(); }), cases_(steps_),
      saves_([](const std::string& why) { qCWarning(common::lcSourcemeter, "%s", why.c_str()); }) {
    qRegisterMetaType<SmEvent>();
    log_.setFallback({platform::fallbackFolder, [this](const std::string& cause, const std::string& folder) {
                          if (!folderNoticeGiven_.exchange(true))
                              emit signalFolderNotice(
                                  QString::fromStdString(platform::fallbackText(cause, folder)));
                      }});
    // Every row and step of a test goes to the log's journal as it is taken.
    log_.enableJournal();
    steps_.setStepListener([this](int testCase, int step, const std::string& description) {
        SmEvent event = eventOf(SmEvent::Kind::StepStarted);
        event.step.testCase = testCase;
        event.step.step = step;
        event.step.description =
            testCase == planTestCase ? journal::withPlanName(description, runningTicket_.planName) : description;
        log_.stepStarted(testCase, step, event.step.description);
        raise(event);
    });
}

Thread_SmComToolHandle::~Thread_SmComToolHandle() {
    stopAndWait();
    saves_.waitIdle();
    // Rows kept from a failed save get one last try; nothing can be shown any more.
    const SmDataLog::SaveResult result = log_.saveKept();
    if (result.kind == SmDataLog::SaveResult::Kind::Failed)
        qCCritical(common::lcSourcemeter, "%zu SmData rows could not be saved: %s", result.rowsKept,
                   result.error.c_str());
}

void Thread_SmComToolHandle::waitForSaves() {
    saves_.waitIdle();
}

std::size_t Thread_SmComToolHandle::unsavedRows() const {
    return log_.keptRows();
}

void Thread_SmComToolHandle::openComPort(const QString& text) {
    endTest();
    const QString name = portNameFromText(text);
    if (name.isEmpty()) {
        // Only descriptions from the discovery pass reach here, and they carry a COM name.
        raise(eventOf(SmEvent::Kind::PortRefused));
        return;
    }
    requests_.requestOpen(name.toStdString());
    waker_.wake();
}

void Thread_SmComToolHandle::startTest(int testcaseMode) {
    endTest();
    raise(eventOf(SmEvent::Kind::TestStarted));
    requests_.startTest(testcaseMode);
    waker_.wake();
}

void Thread_SmComToolHandle::startPlan(TestPlan plan, std::string name) {
    endTest();
    raise(eventOf(SmEvent::Kind::TestStarted));
    requests_.startPlan(std::make_shared<const TestPlan>(std::move(plan)), std::move(name));
    waker_.wake();
}

void Thread_SmComToolHandle::endTest(int replyEnable) {
    if (requests_.endTest()) {
        try {
            instrument_.write(smcmd::endTestOutputOff);
        } catch (const std::exception& e) {
            qCWarning(common::lcSourcemeter, "End test: the output-off failed: %s", e.what());
            SmEvent event = eventOf(SmEvent::Kind::EndFailed);
            event.failure = failureOf(FailureSource::Instrument, e.what());
            raise(event);
            return;
        }
        log_.testEnded("ended");
        raise(eventOf(SmEvent::Kind::EndTestDone));
        emit signalTestDone(1);
    } else if (replyEnable == 1) {
        raise(eventOf(SmEvent::Kind::NoTest));
    }
}

void Thread_SmComToolHandle::excelInit() {
    log_.excelInit();
}

void Thread_SmComToolHandle::excelSave() {
    // The rows taken so far go to the save; a sample taken after this goes into a fresh log.
    log_.handOver();
    saves_.post([this] { reportSave(log_.saveKept(), true); });
}

SmDataLog::SaveResult Thread_SmComToolHandle::saveLog() {
    SmDataLog::SaveResult result = log_.excelSave();
    reportSave(result, false);
    return result;
}

bool Thread_SmComToolHandle::reportSave(const SmDataLog::SaveResult& result, bool placedEvent) {
    if (result.kind != SmDataLog::SaveResult::Kind::Failed) {
        if (placedEvent && !result.placed.empty()) {
            SmEvent event = eventOf(SmEvent::Kind::Placed);
            event.placed = result.placed;
            raise(event);
        }
        return true;
    }
    qCWarning(common::lcSourcemeter, "saving the SmData log failed: %s", result.error.c_str());
    SmEvent event = eventOf(SmEvent::Kind::SaveFailed);
    event.failure = failureOf(FailureSource::Disk, result.error);
    event.rowsKept = result.rowsKept;
    event.journal = result.journal;
    raise(event);
    return false;
}

void Thread_SmComToolHandle::raise(const SmEvent& event) {
    emit signalEvent(event);
    if (const std::optional<std::string> text = statusText(event))
        emit signalComLog(QString::fromStdString(*text));
}

void Thread_SmComToolHandle::stopAndWait() {
    stopping_ = true;
    seams_.clock->interrupt();
    waker_.wake();
    if (isRunning() || isFinished()) {
        std::unique_lock<std::mutex> lock(exitMutex_);
        exitCv_.wait(lock, [this] { return exited_; });
    }
    wait();
}

bool Thread_SmComToolHandle::testRunning() const {
    return !stopping_ && requests_.isCurrent(runningTicket_);
}

void Thread_SmComToolHandle::TestLink::refuseWhenStopping() const {
    if (owner_.stopping_)
        throw Stopping();
}

void Thread_SmComToolHandle::TestLink::write(const std::string& command) {
    refuseWhenStopping();
    owner_.instrument_.write(command);
}

std::string Thread_SmComToolHandle::TestLink::query(const std::string& command) {
    refuseWhenStopping();
    return owner_.instrument_.query(command);
}

bool Thread_SmComToolHandle::TestLink::writeWhileRunning(const std::string& command) {
    refuseWhenStopping();
    return owner_.instrument_.writeIf([this] { return owner_.testRunning(); }, command);
}

void Thread_SmComToolHandle::run() {
    while (!stopping_) {
        discovery_.pass(
            [this](const std::string& text) { emit signalComPort(QString::fromStdString(text)); });
        if (const auto open = requests_.takeOpen())
            openPhase(*open);
        if (const auto test = requests_.takeTest())
            testPhase(*test);
        if (stopping_)
            break;
        // A request wakes the wait at once, and so does a port that comes or goes.
        if (discovery_.waitForWork(waker_, -1, portListInterval).woken)
            waker_.drain();
    }
    // The port object belongs to this thread: close it here, not in the destructor's thread.
    instrument_.release();
    std::lock_guard<std::mutex> lock(exitMutex_);
    exited_ = true;
    exitCv_.notify_all(); // under the lock: the waiter may destroy the worker right after
}

void Thread_SmComToolHandle::openPhase(const SmRequestState::OpenTicket& ticket) {
    const std::string digits = ticket.comName.size() > 3 ? ticket.comName.substr(3) : std::string();
    try {
        std::unique_ptr<visa::ResourceManager> manager = seams_.resourceManager();
        const std::string resource = "ASRL" + digits + "::INSTR";
        instrument_.replace([&] { return manager->openResource(resource); });
        instrument_.setTimeout(instrumentTimeout_ms);
        SmEvent opened = eventOf(SmEvent::Kind::Opened);
        opened.identity = instrument_.query(smcmd::identify);
        raise(opened);
        instrument_.write(smcmd::displayChannelA);
    } catch (const std::exception& e) {
        qCWarning(common::lcSourcemeter, "opening the instrument on %s failed: %s",
                  ticket.comName.c_str(), e.what());
        SmEvent event = eventOf(SmEvent::Kind::OpenFailed);
        event.failure = failureOf(FailureSource::Instrument, e.what());
        raise(event);
    }
    requests_.finishOpen(ticket);
}

void Thread_SmComToolHandle::windUpAtProgramEnd(const SmRequestState::TestTicket& ticket) {
    // The window's close ends the test and saves first; a program end without it must still
    // not leave the cell on the source. A sample taken after the close's save is kept too.
    if (requests_.isCurrent(ticket))
        logSwitchOffFailure(
            instrument_.tryWrite(smcmd::outputOff, switchOffTimeout_ms, instrumentTimeout_ms));
    const SmDataLog::SaveResult saved = saveLog();
    SmEvent event = eventOf(SmEvent::Kind::TestEnded);
    event.end = TestEnd::ProgramEnd;
    event.placed = saved.placed;
    raise(event);
}

void Thread_SmComToolHandle::testPhase(const SmRequestState::TestTicket& ticket) {
    runningTicket_ = ticket;
    try {
        log_.excelInit();
        if (ticket.plan) {
            steps_.beginCase(planTestCase);
            runPlan(steps_, *ticket.plan);
            // The built-in cases end on a rest; a plan may end on a step with the source on.
            if (testRunning())
                testLink_.write(smcmd::outputOff);
        } else {
            cases_.run(ticket.testcaseMode);
        }
        if (stopping_) {
            windUpAtProgramEnd(ticket);
            return;
        }
        // An End test that came first made the steps return early.
        const bool endedFirst = !requests_.isCurrent(ticket);
        log_.testEnded("finished");
        const SmDataLog::SaveResult saved = saveLog();
        if (saved.kind == SmDataLog::SaveResult::Kind::Failed)
            throw SaveError(saved.error);
        emit signalTestDone(1);
        SmEvent event = eventOf(SmEvent::Kind::TestEnded);
        event.end = endedFirst ? TestEnd::Ended : TestEnd::Finished;
        event.placed = saved.placed;
        raise(event);
        emit signalComData({});
    } catch (const std::exception& e) {
        if (stopping_) {
            windUpAtProgramEnd(ticket);
            return;
        }
        if (ticket.plan)
            qCWarning(common::lcSourcemeter, "plan %s failed: %s", ticket.planName.c_str(), e.what());
        else
            qCWarning(common::lcSourcemeter, "testcaseMode %d failed: %s", ticket.testcaseMode, e.what());
        // Never leave an unattended cell on the source after a failure.
        logSwitchOffFailure(
            instrument_.tryWrite(smcmd::outputOff, switchOffTimeout_ms, instrumentTimeout_ms));
        log_.testEnded("failed");
        const bool saveFailed = dynamic_cast<const SaveError*>(&e) != nullptr;
        SmEvent event = eventOf(SmEvent::Kind::TestEnded);
        event.end = TestEnd::Failed;
        event.failure = failureOf(saveFailed ? FailureSource::Disk : FailureSource::Instrument, e.what());
        if (!saveFailed)
            event.placed = saveLog().placed;
        if (requests_.isCurrent(ticket)) {
            raise(event);
            emit signalComData({});
        }
    }
    requests_.finishTest(ticket);
}
