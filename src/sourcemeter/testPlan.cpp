#include "testPlan.h"

#include "testSteps.h"

#include <charconv>
#include <stdexcept>

namespace sourcemeter {

namespace {
const char* kindName(PlanStep::Kind kind) {
    switch (kind) {
    case PlanStep::Kind::Charge:
        return "constant voltage";
    case PlanStep::Kind::Rest:
        return "rest";
    case PlanStep::Kind::ConstantCurrent:
        return "constant current";
    case PlanStep::Kind::ChangeCurrent:
        return "current staircase";
    case PlanStep::Kind::Pulse:
        return "pulse train";
    }
    return "?";
}

void checkCount(const PlanStep& step) {
    if (step.args.size() != argumentCount(step.kind))
        throw std::invalid_argument(std::string(kindName(step.kind)) + " takes " +
                                    std::to_string(argumentCount(step.kind)) + " arguments, not " +
                                    std::to_string(step.args.size()));
}
} // namespace

std::string numberWords(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::size_t argumentCount(PlanStep::Kind kind) {
    switch (kind) {
    case PlanStep::Kind::Charge:
        return 3;
    case PlanStep::Kind::Rest:
        return 1;
    case PlanStep::Kind::ConstantCurrent:
        return 4;
    case PlanStep::Kind::ChangeCurrent:
        return 6;
    case PlanStep::Kind::Pulse:
        return 7;
    }
    return 0;
}

std::string describe(const PlanStep& step) {
    checkCount(step);
    const std::vector<double>& a = step.args;
    switch (step.kind) {
    case PlanStep::Kind::Charge:
        return "constant voltage " + numberWords(a[0]) + " mV, current limit " + numberWords(a[1]) +
               " mA, until the current is below " + numberWords(a[2]) + " mA";
    case PlanStep::Kind::Rest:
        return "rest " + numberWords(a[0]) + " s, output off";
    case PlanStep::Kind::ConstantCurrent:
        return "constant current " + numberWords(a[0]) + " mA until below " + numberWords(a[1]) +
               " mV or above " + numberWords(a[2]) + " mV" +
               (a[3] > 0 ? " or after " + numberWords(a[3]) + " s" : std::string());
    case PlanStep::Kind::ChangeCurrent:
        return "current staircase " + numberWords(a[0]) + " mA to " + numberWords(a[1]) +
               " mA in steps of " + numberWords(a[4]) + " mA, " + numberWords(a[5]) +
               " s each, until below " + numberWords(a[2]) + " mV or above " + numberWords(a[3]) +
               " mV";
    case PlanStep::Kind::Pulse:
        return "pulse train " + numberWords(a[0]) + " mA above " + numberWords(a[2]) +
               " mV, else " + numberWords(a[1]) + " mA, on " + numberWords(a[5]) + " s, off " +
               numberWords(a[6]) + " s, until at most " + numberWords(a[3]) + " mV or at least " +
               numberWords(a[4]) + " mV";
    }
    return {};
}

void runPlan(TestSteps& steps, const TestPlan& plan) {
    for (const PlanStep& step : plan)
        checkCount(step);
    for (const PlanStep& step : plan) {
        const std::vector<double>& a = step.args;
        switch (step.kind) {
        case PlanStep::Kind::Charge:
            steps.batteryCharging(a[0], a[1], a[2]);
            break;
        case PlanStep::Kind::Rest:
            steps.batteryRest(a[0]);
            break;
        case PlanStep::Kind::ConstantCurrent:
            steps.constantCurrent(a[0], a[1], a[2], a[3]);
            break;
        case PlanStep::Kind::ChangeCurrent:
            steps.changeCurrent(a[0], a[1], a[2], a[3], a[4], a[5]);
            break;
        case PlanStep::Kind::Pulse:
            steps.pluseCurrent(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
            break;
        }
    }
}

} // namespace sourcemeter
