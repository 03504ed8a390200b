#pragma once
// The plan step grammar: one entry for each kind of step, with its name, its words, its fields
// and what each field is, the rules of sense its values must meet, and the test step it runs.
// Reading a plan (src/plan), describing a step, the safe window's checks and running a plan
// all follow this table: a new kind of step is its struct in planStep.h and one entry in
// stepTable.cpp. Constant data built on first use; any thread.
#include "planStep.h"

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace sourcemeter {

class TestSteps;

// What the safe window takes a field for. A high threshold is also checked to lie above the
// low threshold listed before it.
enum class FieldRole { Voltage, Current, Time, LowThreshold, HighThreshold, Unchecked };

template <class Step> struct StepField {
    const char* name; // as the step's words name it: {name}
    FieldRole role;
    const char* what; // as a refusal names it: "the charge voltage"
    // None for an optional field the step leaves out.
    std::optional<double> (*get)(const Step& step);
    void (*set)(Step& step, double value);
};

template <class Member> struct MemberOf;
template <class Step, class Value> struct MemberOf<Value Step::*> { using Of = Step; };

// The field of Step that `member` points to: a double, or an optional<double> that the words
// may leave out.
template <auto member>
StepField<typename MemberOf<decltype(member)>::Of> field(const char* name, FieldRole role,
                                                         const char* what) {
    using Step = typename MemberOf<decltype(member)>::Of;
    return {name, role, what, [](const Step& s) { return std::optional<double>(s.*member); },
            [](Step& s, double value) { s.*member = value; }};
}

template <class S> struct StepType {
    using Step = S;
    // The words that begin the step: the kind's name ("constant voltage").
    const char* name;
    // The step's words as a journal writes them: literal words, {field} for a field's number,
    // and at most one [optional part]. An optional part that holds a field is written when the
    // field is set; one without a field is always written, and a plan may leave it out.
    const char* words;
    std::vector<StepField<S>> fields; // in the order the safe window checks them
    // Why values inside the safe window still make no sense; checked after the window.
    void (*sense)(const S& step, std::vector<std::string>& reasons);
    void (*run)(TestSteps& steps, const S& step);
};

template <class Args> struct StepTypesOf;
template <class... Steps> struct StepTypesOf<std::variant<Steps...>> {
    using type = std::tuple<StepType<Steps>...>;
};
// One entry for each alternative of StepArgs, in its order.
using StepTypes = StepTypesOf<StepArgs>::type;
const StepTypes& stepTypes();

template <class Step> const StepType<Step>& stepTypeOf() {
    return std::get<StepType<Step>>(stepTypes());
}

// Calls f(entry) for each entry, in the table's order.
template <class F> void forEachStepType(F&& f) {
    std::apply([&](const auto&... type) { (f(type), ...); }, stepTypes());
}

// Calls f(entry, typed step) for the step's kind.
template <class F> decltype(auto) visitStep(const PlanStep& step, F&& f) {
    return std::visit(
        [&](const auto& typed) -> decltype(auto) {
            return f(stepTypeOf<std::decay_t<decltype(typed)>>(), typed);
        },
        step.args);
}

// One word of a step's words: literal text, or the number of field `field`.
struct StepWord {
    std::string text; // the literal; the field's name for a number
    int field = -1;   // index into the entry's fields, -1 for a literal
    bool optional = false;
};

// The words of an entry, taken apart. Throws std::logic_error unless they name each field
// exactly once and hold at most one optional part, closed.
std::vector<StepWord> splitStepWords(const char* words, const std::vector<const char*>& fieldNames);

// The words of Step's entry.
template <class Step> const std::vector<StepWord>& stepWords() {
    static const std::vector<StepWord> split = [] {
        const StepType<Step>& type = stepTypeOf<Step>();
        std::vector<const char*> names;
        for (const StepField<Step>& field : type.fields)
            names.push_back(field.name);
        return splitStepWords(type.words, names);
    }();
    return split;
}

} // namespace sourcemeter
