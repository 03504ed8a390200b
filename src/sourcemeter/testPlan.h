#pragma once
// A test plan: a sequence of typed test steps, as read from a plan file or written out from a
// built-in test case. Qt-free; runPlan drives the steps in the caller's thread (the
// source-meter worker), describe gives the words the journal carries. Both follow the step
// table (stepTable.h).
//
// Guarantee: describe(step) is the very text TestSteps announces for that step (both build it
// here), so a journal's step descriptions, copied, read back as a plan.
#include "planStep.h"

#include <string>

namespace sourcemeter {

class TestSteps;

// Calls the steps in order (the caller has begun the case).
void runPlan(TestSteps& steps, const TestPlan& plan);

// The same words TestSteps announces ("rest 1200 s, output off").
std::string describe(const PlanStep& step);

// The same kind with the same values in every field; the line is not compared.
bool sameStep(const PlanStep& a, const PlanStep& b);

// The test case number a plan's steps carry in the journal (built-in cases are 1..4).
constexpr int planTestCase = 0;

} // namespace sourcemeter
