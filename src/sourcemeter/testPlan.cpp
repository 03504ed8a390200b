#include "testPlan.h"

#include "numberText.h"
#include "stepTable.h"

namespace sourcemeter {

std::string describe(const PlanStep& step) {
    return visitStep(step, [](const auto& type, const auto& typed) {
        using Step = std::decay_t<decltype(typed)>;
        const std::vector<StepWord>& words = stepWords<Step>();
        // An optional part that holds a field is written only when the field is set.
        bool writeOptional = true;
        for (const StepWord& w : words)
            if (w.optional && w.field >= 0 && !type.fields[std::size_t(w.field)].get(typed))
                writeOptional = false;
        std::string out;
        for (const StepWord& w : words) {
            if (w.optional && !writeOptional)
                continue;
            if (!out.empty() && w.text != ",")
                out += ' ';
            out += w.field < 0
                       ? w.text
                       : common::shortestText(*type.fields[std::size_t(w.field)].get(typed));
        }
        return out;
    });
}

bool sameStep(const PlanStep& a, const PlanStep& b) {
    if (a.args.index() != b.args.index())
        return false;
    return visitStep(a, [&](const auto& type, const auto& typed) {
        const auto& other = std::get<std::decay_t<decltype(typed)>>(b.args);
        for (const auto& field : type.fields)
            if (field.get(typed) != field.get(other))
                return false;
        return true;
    });
}

void runPlan(TestSteps& steps, const TestPlan& plan) {
    for (const PlanStep& step : plan)
        visitStep(step, [&](const auto& type, const auto& typed) { type.run(steps, typed); });
}

} // namespace sourcemeter
