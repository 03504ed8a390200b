// BenchRun's end: output off, both logs placed, the verdict, the summary.
#include "benchRun.h"

#include "clock.h"
#include "hostName.h"
#include "threadMcu.h"
#include "threadSourceMeter.h"
#include "verdictStage.h"

#include <QCoreApplication>
#include <chrono>
#include <unistd.h>

namespace runner {

void BenchRun::finish() {
    if (phase_ == Phase::Ending || phase_ == Phase::Done)
        return;
    const bool wasRunning = phase_ == Phase::Running;
    phase_ = Phase::Ending;
    ticker_.stop();
    if (wasRunning)
        showProgress(true);
    if (smu_) {
        // A test that still runs is ended as the window's End test ends it (output off, the
        // journal's end line); after that no step can switch the output on again.
        if (wasRunning && !facts_.finished && facts_.smuFailure.empty() && facts_.diskFailure.empty()) {
            endedByUs_ = true;
            smu_->endTest();
        }
        // Then the output goes off once more at every end, also after a plan whose last step
        // left it on, and after a failure (where the worker tried once already).
        if (guard_->attached() || wasRunning) {
            const std::string why = guard_->switchOff();
            if (why.empty())
                say("output off");
            else
                complain("output off attempted, not sent: " + why);
        }
        smu_->stopAndWait();
        smu_->excelSave();
        smu_->waitForSaves();
    }
    if (mcu_) {
        mcu_->closeComPort();
        mcu_->waitForSaves();
        mcu_->stopAndWait();
    }
    takeEndEvents();
    const std::string kept = keptText(facts_.kept);
    if (!kept.empty())
        complain("no folder took every row: " + kept);
    judgeAndExit();
}

void BenchRun::takeEndEvents() {
    // The SMU worker's events wait in this thread's queue (queued to this object); the MCU
    // worker's in its notice queue, which its pace would otherwise take a little later.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (mcu_)
        mcu_->deliverNotices();
}

void BenchRun::judgeAndExit() {
    const std::vector<std::string>& sm = smLogs_;
    const std::vector<std::string>& mcu = mcuLogs_;
    for (const std::string& f : sm)
        say("SmData log: " + f);
    for (const std::string& f : mcu)
        say("McuData log: " + f);

    JudgeRequest request;
    request.smData = sm.empty() ? std::string() : sm.front();
    request.mcuData = mcu.empty() ? std::string() : mcu.front();
    request.limits = parseLimits(options_.limits);
    request.runNotJudged = notJudgedReason(facts_);
    if (request.runNotJudged.empty() && request.smData.empty())
        request.runNotJudged = "no SmData log was written";
    request.junitPath = options_.junitPath;
    request.bdfPath = options_.bdfPath;
    if (!options_.bdfPath.empty())
        request.bdfSteps.sampleStep = sampleSteps_;
    request.suite = "varnholt-run " + (options_.mode == Mode::RunPlan ? planName_
                                                                      : "case " + std::to_string(options_.testCase));
    request.startTime = startIso_;
    using namespace std::chrono;
    request.duration_s = duration<double>(steady_clock::now().time_since_epoch()).count() - realStart_;
    auto& props = request.properties;
    if (options_.mode == Mode::RunPlan)
        props.emplace_back("plan", options_.planPath);
    else
        props.emplace_back("case", std::to_string(options_.testCase));
    props.emplace_back("smu", smuDevice_.empty() ? options_.smuPort : smuDevice_ + " (" + smuCom_ + ")");
    if (!identity_.empty())
        props.emplace_back("smu identity", identity_);
    if (!options_.mcuPort.empty())
        props.emplace_back("mcu", mcuDevice_.empty() ? options_.mcuPort : mcuDevice_ + " (" + mcuCom_ + ")");
    if (const std::string host = platform::hostName(); !host.empty())
        props.emplace_back("host", host);
    props.emplace_back("steps", std::to_string(facts_.stepsSeen) + " of " + std::to_string(facts_.stepsPlanned));
    if (options_.timeScale != 1.0)
        props.emplace_back("time scale", QString::number(options_.timeScale).toStdString());
    for (const std::string& f : sm)
        props.emplace_back("file", f);
    for (const std::string& f : mcu)
        props.emplace_back("file", f);

    const JudgeResult result = judgeRun(request);
    for (const std::string& p : result.problems)
        complain(p);
    for (const std::string& f : result.written)
        say("written: " + f);

    std::string end = facts_.finished                                          ? "finished"
                      : facts_.signal                                          ? "ended by " + signalName(facts_.signal)
                      : !facts_.smuFailure.empty() || !facts_.diskFailure.empty() ? "failed"
                                                                               : "ended early";
    if (!facts_.started)
        end = "not started";
    say("summary: " + request.suite + ", " + end + ", step " + std::to_string(facts_.stepsSeen) + " of " +
        std::to_string(facts_.stepsPlanned) +
        (facts_.started ? ", test time " + durationText(clock_->now() - testStart_) : std::string()));
    for (const std::string& line : verdictLines(result.verdict))
        say(line);
    say("exit status " + std::to_string(result.exitStatus));
    phase_ = Phase::Done;
    emit done(result.exitStatus);
}

} // namespace runner
