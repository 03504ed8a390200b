#include "stepTable.h"

#include "numberText.h"
#include "testSteps.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace sourcemeter {

namespace {

using Reasons = std::vector<std::string>;
using common::shortestText;
using R = FieldRole;

StepTypes makeStepTypes() {
    return {
        StepType<ChargeStep>{
            "constant voltage",
            "constant voltage {chargeVoltage_mV} mV, current limit {limitCurrent_mA} mA, until the "
            "current is below {terminateCurrent_mA} mA",
            {field<&ChargeStep::chargeVoltage_mV>("chargeVoltage_mV", R::Voltage,
                                                  "the charge voltage"),
             field<&ChargeStep::limitCurrent_mA>("limitCurrent_mA", R::Current,
                                                 "the current limit"),
             field<&ChargeStep::terminateCurrent_mA>("terminateCurrent_mA", R::Unchecked,
                                                     "the end current")},
            [](const ChargeStep& s, Reasons& r) {
                if (!(s.limitCurrent_mA > 0))
                    r.push_back("the current limit " + shortestText(s.limitCurrent_mA) +
                                " mA is not above 0 mA");
                // The charge ends when the current tapers below the end current: it must lie
                // in (0, limit).
                if (!(s.terminateCurrent_mA > 0 && s.terminateCurrent_mA < s.limitCurrent_mA))
                    r.push_back("the end current " + shortestText(s.terminateCurrent_mA) +
                                " mA is not between 0 mA and the limit");
            },
            [](TestSteps& t, const ChargeStep& s) {
                t.batteryCharging(s.chargeVoltage_mV, s.limitCurrent_mA, s.terminateCurrent_mA);
            }},
        StepType<RestStep>{"rest",
                           "rest {restTime_s} s[, output off]",
                           {field<&RestStep::restTime_s>("restTime_s", R::Time, "the rest time")},
                           [](const RestStep&, Reasons&) {},
                           [](TestSteps& t, const RestStep& s) { t.batteryRest(s.restTime_s); }},
        StepType<ConstantCurrentStep>{
            "constant current",
            "constant current {constantCurrent_mA} mA until below {voltLowThd_mV} mV or above "
            "{voltHighThd_mV} mV[ or after {runTimeLimit_s} s]",
            {field<&ConstantCurrentStep::constantCurrent_mA>("constantCurrent_mA", R::Current,
                                                             "the current"),
             field<&ConstantCurrentStep::voltLowThd_mV>("voltLowThd_mV", R::LowThreshold,
                                                        "the low threshold"),
             field<&ConstantCurrentStep::voltHighThd_mV>("voltHighThd_mV", R::HighThreshold,
                                                         "the high threshold"),
             field<&ConstantCurrentStep::runTimeLimit_s>("runTimeLimit_s", R::Time,
                                                         "the time limit")},
            [](const ConstantCurrentStep& s, Reasons& r) {
                if (!s.runTimeLimit_s && s.constantCurrent_mA == 0)
                    r.push_back("a current of 0 mA without a time limit never ends");
            },
            [](TestSteps& t, const ConstantCurrentStep& s) {
                t.constantCurrent(s.constantCurrent_mA, s.voltLowThd_mV, s.voltHighThd_mV,
                                  s.runTimeLimit_s.value_or(-1));
            }},
        StepType<ChangeCurrentStep>{
            "current staircase",
            "current staircase {startCurrent_mA} mA to {endCurrent_mA} mA in steps of "
            "{currentStep_mA} mA, {currentKeepTime_s} s each, until below {voltLowThd_mV} mV or "
            "above {voltHighThd_mV} mV",
            {field<&ChangeCurrentStep::startCurrent_mA>("startCurrent_mA", R::Current,
                                                        "the start current"),
             field<&ChangeCurrentStep::endCurrent_mA>("endCurrent_mA", R::Current,
                                                      "the end current"),
             field<&ChangeCurrentStep::voltLowThd_mV>("voltLowThd_mV", R::LowThreshold,
                                                      "the low threshold"),
             field<&ChangeCurrentStep::voltHighThd_mV>("voltHighThd_mV", R::HighThreshold,
                                                       "the high threshold"),
             field<&ChangeCurrentStep::currentKeepTime_s>("currentKeepTime_s", R::Time,
                                                          "the time per step"),
             field<&ChangeCurrentStep::currentStep_mA>("currentStep_mA", R::Unchecked,
                                                       "the current step")},
            [](const ChangeCurrentStep& s, Reasons& r) {
                const double span = std::fabs(s.endCurrent_mA - s.startCurrent_mA);
                if (!(s.currentStep_mA > 0)) {
                    r.push_back("the current step " + shortestText(s.currentStep_mA) +
                                " mA is not above 0 mA");
                } else if (span == 0) {
                    r.push_back("the staircase starts where it ends");
                } else {
                    const double levels = span / s.currentStep_mA;
                    if (levels < 1 || std::fabs(levels - std::round(levels)) > 1e-9 * levels)
                        r.push_back("the current step " + shortestText(s.currentStep_mA) +
                                    " mA does not divide the " + shortestText(span) +
                                    " mA from start to end into whole steps");
                }
            },
            [](TestSteps& t, const ChangeCurrentStep& s) {
                t.changeCurrent(s.startCurrent_mA, s.endCurrent_mA, s.voltLowThd_mV,
                                s.voltHighThd_mV, s.currentStep_mA, s.currentKeepTime_s);
            }},
        StepType<PulseStep>{
            "pulse train",
            "pulse train {constantCurrentA_mA} mA above {ocvThdAtoB_mV} mV, else "
            "{constantCurrentB_mA} mA, on {workTime_s} s, off {restTime_s} s, until at most "
            "{voltLowThd_mV} mV or at least {voltHighThd_mV} mV",
            {field<&PulseStep::constantCurrentA_mA>("constantCurrentA_mA", R::Current,
                                                    "the current above the switch voltage"),
             field<&PulseStep::constantCurrentB_mA>("constantCurrentB_mA", R::Current,
                                                    "the current below it"),
             field<&PulseStep::ocvThdAtoB_mV>("ocvThdAtoB_mV", R::Voltage, "the switch voltage"),
             field<&PulseStep::voltLowThd_mV>("voltLowThd_mV", R::LowThreshold,
                                              "the low threshold"),
             field<&PulseStep::voltHighThd_mV>("voltHighThd_mV", R::HighThreshold,
                                               "the high threshold"),
             field<&PulseStep::workTime_s>("workTime_s", R::Time, "the time on"),
             field<&PulseStep::restTime_s>("restTime_s", R::Time, "the time off")},
            [](const PulseStep& s, Reasons& r) {
                if (s.constantCurrentA_mA == 0 && s.constantCurrentB_mA == 0)
                    r.push_back("a pulse train of 0 mA never ends");
            },
            [](TestSteps& t, const PulseStep& s) {
                t.pluseCurrent(s.constantCurrentA_mA, s.constantCurrentB_mA, s.ocvThdAtoB_mV,
                               s.voltLowThd_mV, s.voltHighThd_mV, s.workTime_s, s.restTime_s);
            }},
    };
}

} // namespace

const StepTypes& stepTypes() {
    static const StepTypes types = makeStepTypes();
    return types;
}

std::vector<StepWord> splitStepWords(const char* words,
                                     const std::vector<const char*>& fieldNames) {
    std::vector<StepWord> out;
    bool inOptional = false, hadOptional = false;
    std::string word;
    auto flush = [&] {
        if (word.empty())
            return;
        StepWord w{word, -1, inOptional};
        if (word.front() == '{') {
            const std::string name = word.substr(1, word.size() - 2);
            for (std::size_t k = 0; k < fieldNames.size() && w.field < 0; ++k)
                if (word.back() == '}' && name == fieldNames[k])
                    w = {name, int(k), inOptional};
            if (w.field < 0)
                throw std::logic_error("step words \"" + std::string(words) + "\": " + word +
                                       " names no field");
        }
        out.push_back(std::move(w));
        word.clear();
    };
    for (const char* c = words; *c; ++c) {
        if (std::isspace(static_cast<unsigned char>(*c))) {
            flush();
        } else if (*c == ',' || *c == '[' || *c == ']') {
            flush();
            if (*c == ',') {
                out.push_back({",", -1, inOptional});
            } else if ((*c == '[') == inOptional || (*c == '[' && hadOptional)) {
                throw std::logic_error("step words \"" + std::string(words) +
                                       "\": one optional part, closed, at most");
            } else {
                inOptional = *c == '[';
                hadOptional = true;
            }
        } else {
            word += *c;
        }
    }
    flush();
    if (inOptional)
        throw std::logic_error("step words \"" + std::string(words) + "\": an open optional part");
    // Each field once: a field the words leave out would be read as 0.
    for (std::size_t k = 0; k < fieldNames.size(); ++k) {
        const auto named = std::count_if(out.begin(), out.end(),
                                         [&](const StepWord& w) { return w.field == int(k); });
        if (named != 1)
            throw std::logic_error("step words \"" + std::string(words) + "\" name {" +
                                   fieldNames[k] + "} " + std::to_string(named) + " times");
    }
    return out;
}

} // namespace sourcemeter
