#include "testSteps.h"

#include "clock.h"
#include "smCommands.h"
#include "testPlan.h"

#include <cmath>

using namespace common;

namespace sourcemeter {

namespace steprules {

namespace {
// Clock readings that land on a tick may come out a hair short of it.
constexpr double tolerance_s = 1e-6;
} // namespace

bool chargingEnds(double icell_mA, double terminateCurrent_mA) {
    return (icell_mA < terminateCurrent_mA && icell_mA > -terminateCurrent_mA) || icell_mA < 0;
}

bool outsideStrictWindow(double vcell_mV, double low_mV, double high_mV) {
    return vcell_mV < low_mV || vcell_mV > high_mV;
}

bool outsideInclusiveWindow(double vcell_mV, double low_mV, double high_mV) {
    return vcell_mV <= low_mV || vcell_mV >= high_mV;
}

double pulseCurrentChoice(double vcell_mV, double ocvThdAtoB_mV, double currentA_mA, double currentB_mA) {
    return vcell_mV > ocvThdAtoB_mV ? currentA_mA : currentB_mA;
}

bool reached(double elapsed_s, double duration_s) {
    return elapsed_s + tolerance_s >= duration_s;
}

double StepPacer::next(double now_s, double period_s) {
    const double elapsed = now_s - start_;
    double deadline = start_ + (std::floor(elapsed / period_s + tolerance_s) + 1.0) * period_s;
    if (deadline <= last_ + tolerance_s)
        deadline = last_ + period_s;
    last_ = deadline;
    return deadline;
}

Staircase::Staircase(double startCurrent_mA, double endCurrent_mA, double currentStep_mA,
                     double currentKeepTime_s)
    : runTimeCurrent_mA(startCurrent_mA), endCurrent_mA(endCurrent_mA),
      currentStep_mA(currentStep_mA), passesPerLevel_(currentKeepTime_s / runTimeStep_s),
      direction(startCurrent_mA < endCurrent_mA ? 1 : -1) {}

Staircase::Action Staircase::pass() {
    if (state == 0 || state == 1) {
        const Action action{state == 0 ? Action::Kind::SetUp : Action::Kind::SetLevel, runTimeCurrent_mA};
        runTimeCurrent_mA += currentStep_mA * direction;
        ++counter;
        state = 2;
        return action;
    }
    ++counter;
    if (counter >= passesPerLevel_) {
        counter = 0;
        state = 1;
    }
    if ((direction == 1 && runTimeCurrent_mA > endCurrent_mA) || (direction == -1 && runTimeCurrent_mA < endCurrent_mA))
        return {Action::Kind::End};
    return {Action::Kind::Hold};
}

} // namespace steprules

using namespace steprules;

namespace {
// The description of a step: the plan's words, so that a journal reads back as a plan.
std::string words(StepArgs args) {
    return describe(PlanStep{std::move(args)});
}
} // namespace

void TestSteps::announce(const std::string& description) {
    ++step_;
    if (listener_ && running_())
        listener_(testCase_, step_, description);
}

TestSteps::TestSteps(SmCommands& commands, Clock& clock, std::function<bool()> running)
    : commands_(commands), clock_(clock), running_(std::move(running)) {}

bool TestSteps::sampleAndWait(StepPacer& pacer, int period_s, const std::function<bool()>& endRule) {
    commands_.smMeasure(period_s);
    if (!running_())
        return false;
    if (endRule())
        return false;
    return clock_.sleepUntil(pacer.next(clock_.now(), period_s));
}

void TestSteps::batteryCharging(double chargeVoltage_mV, double LimitCurrent_mA, double terminateCurrent_mA) {
    announce(words(ChargeStep{chargeVoltage_mV, LimitCurrent_mA, terminateCurrent_mA}));
    if (!running_())
        return;
    commands_.smPerSet(chargeVoltage_mV, 0, 4250, LimitCurrent_mA);
    StepPacer pacer(clock_.now());
    while (sampleAndWait(pacer, runTimeStep_s,
                         [&] { return chargingEnds(commands_.icell_mA, terminateCurrent_mA); })) {
    }
}

void TestSteps::batteryRest(double restTime) {
    announce(words(RestStep{restTime}));
    if (!running_())
        return;
    SmLink& link = commands_.link();
    link.write(smcmd::outputOff);
    link.write(smcmd::sourceVolts);
    link.write(smcmd::sourceAutorangeV);
    link.write(smcmd::restLevelV);
    link.write(smcmd::restLimitI);
    const double start = clock_.now();
    StepPacer pacer(start);
    while (sampleAndWait(pacer, restTimeStep_s, [&] { return reached(clock_.now() - start, restTime); })) {
    }
}

void TestSteps::constantCurrent(double constantCurrent_mA, double voltLowThd_mV, double voltHighThd_mV,
                                double runTimeLimit) {
    // A limit of 0 s or less is none (the built-in cases pass -1).
    announce(words(ConstantCurrentStep{constantCurrent_mA, voltLowThd_mV, voltHighThd_mV,
                                       runTimeLimit > 0 ? std::optional<double>(runTimeLimit) : std::nullopt}));
    if (!running_())
        return;
    commands_.smPerSet(0, constantCurrent_mA, 4250, 0);
    const double start = clock_.now();
    StepPacer pacer(start);
    while (sampleAndWait(pacer, runTimeStep_s, [&] {
        return outsideStrictWindow(commands_.vcell_mV, voltLowThd_mV, voltHighThd_mV) ||
               (runTimeLimit > 0 && reached(clock_.now() - start, runTimeLimit));
    })) {
    }
}

void TestSteps::changeCurrent(double startCurrent_mA, double endCurrent_mA, double voltLowThd_mV,
                              double voltHighThd_mV, double currentStep_mA, double currentKeepTime_s) {
    announce(words(ChangeCurrentStep{startCurrent_mA, endCurrent_mA, voltLowThd_mV, voltHighThd_mV, currentStep_mA,
                                     currentKeepTime_s}));
    if (!running_())
        return;
    Staircase staircase(startCurrent_mA, endCurrent_mA, currentStep_mA, currentKeepTime_s);
    StepPacer pacer(clock_.now());
    for (;;) {
        const Staircase::Action action = staircase.pass();
        if (action.kind == Staircase::Action::Kind::End)
            return;
        if (action.kind == Staircase::Action::Kind::SetUp)
            commands_.smPerSet(0, action.level_mA, voltHighThd_mV, 0);
        else if (action.kind == Staircase::Action::Kind::SetLevel)
            commands_.constantCurrentSet(action.level_mA);
        if (!sampleAndWait(pacer, runTimeStep_s,
                           [&] { return outsideStrictWindow(commands_.vcell_mV, voltLowThd_mV, voltHighThd_mV); }))
            return;
    }
}

void TestSteps::pluseCurrent(double constantCurrentA_mA, double constantCurrentB_mA, double ocvThdAtoB_mV,
                             double voltLowThd_mV, double voltHighThd_mV, double workTime, double restTime) {
    announce(words(PulseStep{constantCurrentA_mA, constantCurrentB_mA, ocvThdAtoB_mV, voltLowThd_mV, voltHighThd_mV,
                             workTime, restTime}));
    if (!running_())
        return;
    enum class Phase { Run, Rest };
    auto choice = [&] {
        return pulseCurrentChoice(commands_.vcell_mV, ocvThdAtoB_mV, constantCurrentA_mA, constantCurrentB_mA);
    };
    Phase state = Phase::Run;
    commands_.smPerSet(0, choice(), voltHighThd_mV + 50, 0);
    const double startTime = clock_.now();
    double recordTime = startTime;
    StepPacer pacer(startTime);
    SmLink& link = commands_.link();
    for (;;) {
        // After End test a pass switches nothing: its sample is the step's last.
        if (running_()) {
            // A phase begins at the pass that starts it, not after that pass's commands, so
            // the phases keep to the one-second grid however long the exchanges take.
            const double passTime = clock_.now();
            const double t = passTime - recordTime;
            if (state == Phase::Run) {
                if (reached(t, workTime)) {
                    link.write(smcmd::outputOff);
                    recordTime = passTime;
                    state = Phase::Rest;
                } else {
                    link.writeWhileRunning(smcmd::outputOn);
                }
            } else if (reached(t, restTime)) {
                if (link.writeWhileRunning(smcmd::outputOn))
                    commands_.constantCurrentSet(choice());
                recordTime = passTime;
                state = Phase::Run;
            } else {
                link.write(smcmd::outputOff);
            }
        }
        const int period = state == Phase::Run ? runTimeStep_s : restTimeStep_s;
        if (!sampleAndWait(pacer, period,
                           [&] { return outsideInclusiveWindow(commands_.vcell_mV, voltLowThd_mV, voltHighThd_mV); }))
            return;
    }
}

} // namespace sourcemeter
