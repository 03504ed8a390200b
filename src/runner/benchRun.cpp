#include "benchRun.h"

#include "clock.h"
#include "mcuFrame.h"
#include "planTag.h"
#include "portChoice.h"
#include "scaledClock.h"
#include "signalPipe.h"
#include "startRecovery.h"
#include "threadMcu.h"
#include "threadSourceMeter.h"
#include "verdictStage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QVariantList>
#include <chrono>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace runner {

namespace {
int terminalWidth() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 100;
}

// "1 step", "16 steps".
std::string stepCount(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " step" : " steps");
}

double realSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

BenchRun::BenchRun(RunOptions options, sourcemeter::TestPlan plan, std::string planName, int signalFd,
                   QObject* parent)
    : QObject(parent), options_(std::move(options)), plan_(std::move(plan)), planName_(std::move(planName)),
      signalFd_(signalFd), pace_(!options_.quiet && ::isatty(STDOUT_FILENO)) {
    if (options_.timeScale != 1.0)
        clock_ = std::make_shared<common::ScaledClock>(options_.timeScale);
    else
        clock_ = std::make_shared<common::SteadyClock>();
    facts_.stepsPlanned = int(plan_.size());
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, [this] { tick(); });
}

BenchRun::~BenchRun() = default;

double BenchRun::now() const {
    return clock_->now();
}

void BenchRun::say(const std::string& line) {
    if (lineShown_) {
        std::fputs("\r\033[K", stdout);
        lineShown_ = false;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void BenchRun::complain(const std::string& line) {
    if (lineShown_) {
        std::fputs("\r\033[K", stdout);
        std::fflush(stdout);
        lineShown_ = false;
    }
    std::fprintf(stderr, "varnholt-run: %s\n", line.c_str());
}

void BenchRun::start() {
    startIso_ = QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
    realStart_ = realSeconds();
    if (signalFd_ >= 0) {
        signals_ = std::make_unique<QSocketNotifier>(signalFd_, QSocketNotifier::Read);
        connect(signals_.get(), &QSocketNotifier::activated, this, [this] { onSignal(); });
    }
    // What an earlier run left behind becomes workbooks first, as at the program's start.
    for (const recovery::RecoveryReport& r : recovery::recoverAtStart(options_.outFolder))
        if (const std::string text = r.text(); !text.empty())
            say("recovered: " + text);

    serial::SystemPortLister lister;
    const serial::PortListing listing = lister.listPorts();
    try {
        const ChosenPort smu = choosePort(options_.smuPort, listing);
        smuCom_ = smu.comName;
        smuDevice_ = smu.device;
        if (!options_.mcuPort.empty()) {
            const ChosenPort mcu = choosePort(options_.mcuPort, listing);
            mcuCom_ = mcu.comName;
            mcuDevice_ = mcu.device;
            if (mcu.device == smu.device)
                throw PortChoiceError("--smu and --mcu name the same port " + mcu.device);
        }
    } catch (const PortChoiceError& e) {
        facts_.smuFailure = e.what();
        complain(e.what());
        finish();
        return;
    }
    if (!mcuCom_.empty())
        openMcu();
    else
        openSmu();
}

void BenchRun::openMcu() {
    mcu_ = std::make_unique<Thread_McuComToolHandle>();
    mcu_->setOutputDirectory(options_.outFolder);
    connect(mcu_.get(), &Thread_McuComToolHandle::signalEvent, this,
            [this](const mcu::McuEvent& e) { onMcuEvent(e); });
    connect(mcu_.get(), &Thread_McuComToolHandle::signalComData, this,
            [this](const QVariantList& d) { onMcuData(d); });
    connect(mcu_.get(), &Thread_McuComToolHandle::signalFolderNotice, this,
            [this](const QString& t) { complain(t.toStdString()); });
    mcu_->start();
    mcu_->openComPort(QString::fromStdString(mcuCom_));
}

void BenchRun::openSmu() {
    Thread_SmComToolHandle::Seams seams;
    seams.clock = clock_;
    seams.logDirectory = options_.outFolder;
    std::shared_ptr<OutputGuard> guard = guard_;
    seams.resourceManager = [guard] { return std::make_unique<GuardedResourceManager>(guard); };
    smu_ = std::make_unique<Thread_SmComToolHandle>(std::move(seams));
    connect(smu_.get(), &Thread_SmComToolHandle::signalEvent, this,
            [this](const sourcemeter::SmEvent& e) { onSmuEvent(e); });
    connect(smu_.get(), &Thread_SmComToolHandle::signalComData, this,
            [this](const QVariantList& d) { onSmuData(d); });
    connect(smu_.get(), &Thread_SmComToolHandle::signalFolderNotice, this,
            [this](const QString& t) { complain(t.toStdString()); });
    smu_->start();
    smu_->openComPort(QString::fromStdString(smuCom_));
}

void BenchRun::onMcuEvent(const mcu::McuEvent& event) {
    using Kind = mcu::McuEvent::Kind;
    switch (event.kind) {
    case Kind::Linked:
        if (phase_ == Phase::Opening && !mcuUp_) {
            mcuUp_ = true;
            say("MCU link open on " + mcuDevice_ + " (" + mcuCom_ + ")");
            openSmu();
        }
        return;
    case Kind::PortRefused:
    case Kind::Busy:
    case Kind::Lost: {
        const bool wasUp = mcuUp_;
        mcuUp_ = false;
        mcuFigures_.reset();
        const std::string cause = event.kind == Kind::PortRefused ? "the port name names no port" : event.cause;
        if (facts_.mcuFailure.empty())
            facts_.mcuFailure = (wasUp ? "lost (" : "could not be opened (") + cause + ")";
        complain("MCU link: " + facts_.mcuFailure);
        // Without its first link nothing can be judged: nothing is started. A link lost during
        // the test leaves the test running (its SmData log still counts); the verdict says why.
        if (phase_ == Phase::Opening)
            finish();
        return;
    }
    case Kind::Placed:
        for (const workbook::PlacedFile& f : event.placed)
            if (f.firstRow == 1)
                mcuLogs_.push_back(f.path);
        return;
    case Kind::SaveFailed:
        diskFailed("McuData", event.cause, event.rowsKept, event.journal);
        return;
    default:
        return;
    }
}

void BenchRun::onMcuData(const QVariantList& data) {
    if (data.size() < mcu::frameWords || !mcuUp_)
        return;
    mcuFigures_ = McuFigures{data[int(mcu::word::nomSoc)].toDouble(), data[int(mcu::word::cusSoc)].toDouble(),
                             data[int(mcu::word::smoothSoc)].toDouble()};
}

void BenchRun::onSmuData(const QVariantList& data) {
    if (data.size() < Thread_SmComToolHandle::dataSize)
        return; // the empty list of a test's end
    vcell_mV_ = data[Thread_SmComToolHandle::dataVcell_mV].toDouble();
    icell_mA_ = data[Thread_SmComToolHandle::dataIcell_mA].toDouble();
    // A sample before the first step's event (none is taken so) would belong to the first.
    sampleSteps_.push_back(std::max(facts_.stepsSeen, 1));
}

void BenchRun::diskFailed(const std::string& log, const std::string& cause, std::size_t rowsKept,
                          const std::string& journal) {
    if (facts_.diskFailure.empty())
        facts_.diskFailure = "the " + log + " log could not be saved (" + cause + ")";
    // A later failure of the same log counts its rows anew.
    bool known = false;
    for (KeptRows& k : facts_.kept)
        if (k.log == log) {
            k.rows = rowsKept;
            k.journal = journal;
            known = true;
        }
    if (!known)
        facts_.kept.push_back({log, rowsKept, journal});
    complain("disk: the " + log + " log could not be saved: " + cause);
}

void BenchRun::onSmuEvent(const sourcemeter::SmEvent& event) {
    using Kind = sourcemeter::SmEvent::Kind;
    switch (event.kind) {
    case Kind::Opened:
        if (phase_ != Phase::Opening)
            return;
        identity_ = QString::fromStdString(event.identity).trimmed().toStdString();
        say("SMU " + identity_ + " on " + smuDevice_ + " (" + smuCom_ + "), output off");
        startTest();
        return;
    case Kind::PortRefused:
    case Kind::OpenFailed:
        if (phase_ != Phase::Opening)
            return;
        facts_.smuFailure = "the instrument on " + smuDevice_ + " could not be opened" +
                            (event.failure ? " (" + event.failure->cause + ")" : std::string());
        complain(facts_.smuFailure);
        finish();
        return;
    case Kind::StepStarted:
        if (phase_ == Phase::Running)
            onStep(event.step);
        return;
    case Kind::SaveFailed:
        diskFailed("SmData", event.failure ? event.failure->cause : std::string(), event.rowsKept,
                   event.journal);
        return;
    case Kind::Placed:
    case Kind::TestEnded:
        for (const workbook::PlacedFile& f : event.placed)
            if (f.firstRow == 1)
                smLogs_.push_back(f.path);
        break;
    default:
        return;
    }
    if (event.kind != Kind::TestEnded || phase_ != Phase::Running)
        return;
    if (event.end == sourcemeter::TestEnd::Finished) {
        facts_.finished = true;
    } else if (event.end == sourcemeter::TestEnd::Failed && event.failure &&
               event.failure->source == sourcemeter::FailureSource::Instrument) {
        facts_.smuFailure = "the instrument stopped answering or its port failed (" + event.failure->cause + ")";
        complain(facts_.smuFailure);
    } else if (event.end == sourcemeter::TestEnd::Failed && event.failure && facts_.diskFailure.empty()) {
        diskFailed("SmData", event.failure->cause, smu_ ? smu_->unsavedRows() : 0, std::string());
    }
    finish();
}

void BenchRun::onStep(const sourcemeter::StepStart& step) {
    const double t = now();
    if (facts_.stepsSeen == 0)
        testStart_ = t;
    ++facts_.stepsSeen;
    step_ = facts_.stepsSeen;
    stepStart_ = t;
    stepDescription_ = journal::splitPlanName(step.description).words;
    showProgress(false);
}

void BenchRun::startTest() {
    phase_ = Phase::Running;
    testStart_ = stepStart_ = now();
    facts_.started = true;
    if (options_.mode == Mode::RunPlan) {
        say("plan " + planName_ + ": " + stepCount(plan_.size()));
        smu_->startPlan(plan_, planName_);
    } else {
        say("test case " + std::to_string(options_.testCase) + ": " + stepCount(plan_.size()));
        smu_->startTest(options_.testCase - 1);
    }
    ticker_.start();
}

void BenchRun::onSignal() {
    int number = 0;
    while (const int s = platform::takeSignal(signalFd_))
        number = s;
    if (number == 0 || phase_ == Phase::Ending || phase_ == Phase::Done)
        return;
    facts_.signal = number;
    complain("ended by " + signalName(number) + ": switching the output off and placing the logs");
    finish();
}

void BenchRun::tick() {
    if (phase_ != Phase::Running)
        return;
    showProgress(false);
}

void BenchRun::showProgress(bool force) {
    if (options_.quiet || phase_ == Phase::Opening)
        return;
    if (!force && !pace_.due(realSeconds(), step_))
        return;
    // The steps' clock runs at the time scale: its seconds are the test's own.
    const double t = now();
    Progress p;
    p.step = step_;
    p.steps = int(plan_.size());
    p.description = stepDescription_;
    p.stepTime_s = t - stepStart_;
    p.testTime_s = t - testStart_;
    p.vcell_mV = vcell_mV_;
    p.icell_mA = icell_mA_;
    if (mcuUp_)
        p.mcu = mcuFigures_;
    if (pace_.terminal()) {
        std::printf("\r\033[K%s", progressText(p, terminalWidth() - 1).c_str());
        std::fflush(stdout);
        lineShown_ = true;
    } else {
        say(progressText(p));
    }
}

} // namespace runner
