#pragma once
// One step line of a plan file: its words matched against the step descriptions, its
// arguments checked against the safe window. Pure functions, any thread.
#include "planFile.h"

#include <optional>
#include <string>
#include <vector>

namespace plan {

struct StepLine {
    std::optional<sourcemeter::PlanStep> step; // set when the words match, even if unsafe
    std::vector<std::string> reasons;          // empty when the step is good
};

// `text` is the line without its comment; it holds something.
StepLine parseStepLine(const std::string& text, const SafeWindow& window);

// Every reason why `step` leaves the window or makes no sense (a low threshold at or above
// the high one, a staircase that does not reach its end in whole steps); empty when it is safe.
std::vector<std::string> checkStep(const sourcemeter::PlanStep& step, const SafeWindow& window);

} // namespace plan
