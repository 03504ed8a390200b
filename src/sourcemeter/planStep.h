#pragma once
// The typed steps of a test plan: one struct per kind of step, its fields named with their
// units, as TestSteps takes them. Plain data, any thread. What each field is, how a plan
// writes it and which test step it runs is the step table's (stepTable.h).
#include <optional>
#include <variant>
#include <vector>

namespace sourcemeter {

struct ChargeStep {
    double chargeVoltage_mV;
    double limitCurrent_mA;
    double terminateCurrent_mA;
};

struct RestStep {
    double restTime_s;
};

struct ConstantCurrentStep {
    double constantCurrent_mA;
    double voltLowThd_mV;
    double voltHighThd_mV;
    std::optional<double> runTimeLimit_s; // none: only the thresholds end the step
};

struct ChangeCurrentStep {
    double startCurrent_mA;
    double endCurrent_mA;
    double voltLowThd_mV;
    double voltHighThd_mV;
    double currentStep_mA;
    double currentKeepTime_s;
};

struct PulseStep {
    double constantCurrentA_mA; // above the switch voltage
    double constantCurrentB_mA; // at or below it
    double ocvThdAtoB_mV;
    double voltLowThd_mV;
    double voltHighThd_mV;
    double workTime_s;
    double restTime_s;
};

// The step table holds one entry for each of these, in this order.
using StepArgs =
    std::variant<ChargeStep, RestStep, ConstantCurrentStep, ChangeCurrentStep, PulseStep>;

struct PlanStep {
    StepArgs args;
    int line = 0; // the plan file's line; 0 for built-in plans
};

// Repeat blocks already expanded.
using TestPlan = std::vector<PlanStep>;

} // namespace sourcemeter
