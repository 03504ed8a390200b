#include "benchRun.h"

#include "clock.h"
#include "portChoice.h"
#include "runFiles.h"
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
#include <ctime>
#include <sys/ioctl.h>
#include <unistd.h>

namespace runner {

namespace {
// The worker's texts that end a test phase (the window shows the same).
const QString finishedText = QStringLiteral("Testcase is finished.");
const QString failedText = QStringLiteral("Connection failed!");
const QString mcuLostText = QStringLiteral("Port may be removed or occupied");
const QString mcuBusyText = QStringLiteral("Port is occuped!");
const QString portFailedText = QStringLiteral("Port open failed!");

int terminalWidth() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 100;
}

// The boot clock the journal's times are on, seconds; 0 when it cannot be read.
double bootSeconds() {
    timespec ts{};
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        return 0;
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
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
    for (const journal::RecoveryReport& r : journal::recoverAtStart(options_.outFolder))
        if (const std::string text = r.text(); !text.empty())
            say("recovered: " + text);
    before_ = folderNames(options_.outFolder);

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
    connect(mcu_.get(), &Thread_McuComToolHandle::signalComLog, this, [this](const QString& t) { onMcuLog(t); });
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
    connect(smu_.get(), &Thread_SmComToolHandle::signalComLog, this, [this](const QString& t) { onSmuLog(t); });
    connect(smu_.get(), &Thread_SmComToolHandle::signalFolderNotice, this,
            [this](const QString& t) { complain(t.toStdString()); });
    smu_->start();
    smu_->openComPort(QString::fromStdString(smuCom_));
}

void BenchRun::onMcuLog(const QString& text) {
    if (phase_ == Phase::Opening && !mcuUp_ && text.endsWith(QStringLiteral(" open success!"))) {
        mcuUp_ = true;
        say("MCU link open on " + mcuDevice_ + " (" + mcuCom_ + ")");
        openSmu();
        return;
    }
    if (text == mcuLostText || text == mcuBusyText || text == portFailedText) {
        const bool wasUp = mcuUp_;
        mcuUp_ = false;
        mcuFigures_.reset();
        if (facts_.mcuFailure.empty())
            facts_.mcuFailure = (wasUp ? "lost (" : "could not be opened (") + text.toStdString() + ")";
        complain("MCU link: " + text.toStdString());
        // Without its first link nothing can be judged: nothing is started. A link lost during
        // the test leaves the test running (its SmData log still counts); the verdict says why.
        if (phase_ == Phase::Opening)
            finish();
    }
}

void BenchRun::onMcuData(const QVariantList& data) {
    if (data.size() < 9 || !mcuUp_)
        return;
    mcuFigures_ = McuFigures{data[6].toDouble(), data[7].toDouble(), data[8].toDouble()};
}

void BenchRun::onSmuLog(const QString& text) {
    if (phase_ == Phase::Opening) {
        if (text == QLatin1String(smOpenFailedText) || text == portFailedText) {
            facts_.smuFailure = "the instrument on " + smuDevice_ + " could not be opened";
            complain(facts_.smuFailure);
            finish();
            return;
        }
        // The open phase's first text is the instrument's identity.
        identity_ = text.trimmed().toStdString();
        say("SMU " + identity_ + " on " + smuDevice_ + " (" + smuCom_ + "), output off");
        startTest();
        return;
    }
    if (phase_ != Phase::Running)
        return;
    if (text == finishedText) {
        facts_.finished = !endedByUs_;
        finish();
    } else if (text == failedText) {
        facts_.smuFailure = "the instrument stopped answering or its port failed";
        complain(facts_.smuFailure);
        finish();
    }
}

void BenchRun::startTest() {
    phase_ = Phase::Running;
    follower_ = std::make_unique<StepFollower>(options_.outFolder, before_);
    testStart_ = stepStart_ = now();
    facts_.started = true;
    if (options_.mode == Mode::RunPlan) {
        say("plan " + planName_ + ": " + std::to_string(plan_.size()) + " steps");
        smu_->startPlan(plan_, planName_);
    } else {
        say("test case " + std::to_string(options_.testCase) + ": " + std::to_string(plan_.size()) + " steps");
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
    follower_->poll();
    facts_.stepsSeen = follower_->stepsSeen();
    showProgress(false);
}

void BenchRun::showProgress(bool force) {
    if (options_.quiet || !follower_)
        return;
    const double t = now();
    if (follower_->step() != shownStep_) {
        shownStep_ = follower_->step();
        stepStart_ = t;
    }
    // The journal's boot-clock times of the step starts are exact; the steps' clock runs at
    // the time scale, so real seconds since then count that many times.
    const double boot_s = bootSeconds();
    const double sinceStep = follower_->stepBoot_ms() >= 0 && boot_s > 0
                                 ? (boot_s - follower_->stepBoot_ms() / 1000.0) * options_.timeScale
                                 : t - stepStart_;
    const double sinceTest = follower_->firstStepBoot_ms() >= 0 && boot_s > 0
                                 ? (boot_s - follower_->firstStepBoot_ms() / 1000.0) * options_.timeScale
                                 : t - testStart_;
    if (!force && !pace_.due(realSeconds(), shownStep_))
        return;
    Progress p;
    p.step = shownStep_;
    p.steps = int(plan_.size());
    p.description = follower_->description();
    p.stepTime_s = sinceStep;
    p.testTime_s = sinceTest;
    if (const auto row = follower_->lastRow()) {
        p.vcell_mV = row->vcell_mV;
        p.icell_mA = row->icell_mA;
    }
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
