#pragma once
// A test plan: a sequence of test steps with their arguments, as read from a plan file or
// written out from a built-in test case. Qt-free, plain data; runPlan drives the steps in the
// caller's thread (the source-meter worker), describe gives the words the journal carries.
//
// Guarantee: describe(step) is the very text TestSteps announces for that step (both build it
// here), so a journal's step descriptions, copied, read back as a plan.
#include <cstddef>
#include <string>
#include <vector>

namespace sourcemeter {

class TestSteps;

struct PlanStep {
    enum class Kind { Charge, Rest, ConstantCurrent, ChangeCurrent, Pulse };
    Kind kind;
    // In the order of the TestSteps call:
    //   Charge:          chargeVoltage_mV, LimitCurrent_mA, terminateCurrent_mA
    //   Rest:            restTime (s)
    //   ConstantCurrent: constantCurrent_mA, voltLowThd_mV, voltHighThd_mV, runTimeLimit (s, -1
    //   none) ChangeCurrent:   startCurrent_mA, endCurrent_mA, voltLowThd_mV, voltHighThd_mV,
    //                    currentStep_mA, currentKeepTime_s
    //   Pulse:           constantCurrentA_mA, constantCurrentB_mA, ocvThdAtoB_mV, voltLowThd_mV,
    //                    voltHighThd_mV, workTime (s), restTime (s)
    std::vector<double> args;
    int line = 0; // the plan file's line; 0 for built-in plans
};

// Repeat blocks already expanded.
using TestPlan = std::vector<PlanStep>;

// The number of arguments a step of `kind` takes.
std::size_t argumentCount(PlanStep::Kind kind);

// Calls the steps in order, each with its arguments (the caller has begun the case). A step
// with the wrong number of arguments throws std::invalid_argument before anything is sent.
void runPlan(TestSteps& steps, const TestPlan& plan);

// The same words TestSteps announces ("rest 1200 s, output off").
std::string describe(const PlanStep& step);

// A number as a step's words write it: the shortest text that reads back the same, whole
// values without a point (1860, -930, 0.5).
std::string numberWords(double value);

// The test case number a plan's steps carry in the journal (built-in cases are 1..4).
constexpr int planTestCase = 0;

} // namespace sourcemeter
