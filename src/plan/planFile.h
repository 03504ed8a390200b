#pragma once
// Plan files: reading a test plan from text, one step per line in the words the journal's step
// descriptions use, with `repeat N` ... `end` blocks and `#` comments, and checking every
// argument against a safe window before anything reaches the instrument. Qt-free, no state:
// any thread.
//
// Guarantees: a plan with errors is never returned as good (errors non-empty means do not
// run); every line is checked, so every error is reported, each with its line and a reason.
// The one description of this format: docs/file-formats.md, "Plans".
#include "testPlan.h"

#include <string>
#include <vector>

namespace plan {

// What a plan may ask of the bench. A voltage (charge voltage, any threshold) must lie in
// [minVoltage_mV, maxVoltage_mV], every current's magnitude at most maxCurrent_mA, every time
// in [minTime_s, maxTime_s].
struct SafeWindow {
    double minVoltage_mV, maxVoltage_mV, maxCurrent_mA, minTime_s, maxTime_s;
};
// The envelope of the four built-in test cases.
SafeWindow defaultSafeWindow();

// The largest N of `repeat N`, and the most steps a plan may expand to.
constexpr int maxRepeat = 1000;
constexpr std::size_t maxPlanSteps = 100000;

struct PlanError {
    int line; // 1-based; 0 for the file as a whole (unreadable, empty)
    std::string reason;
};
struct ParsedPlan {
    sourcemeter::TestPlan plan; // empty when there are errors
    std::vector<PlanError> errors;
    std::string name; // the file's name without folder and ".plan"; empty from parsePlan
};

ParsedPlan parsePlan(const std::string& text, const SafeWindow& window);
// An unreadable file is one error on line 0.
ParsedPlan readPlanFile(const std::string& path, const SafeWindow& window);
// "line 7: ..." ("plan: ..." for line 0).
std::string errorText(const PlanError& e);

// The shipped plan file of built-in test case 1..4: the installed copy when it exists, else the
// copy in the source tree (a build that is not installed); empty for any other number.
std::string shippedPlanPath(int testCase);
// The file names of the four shipped plans, in test-case order ("batteryCharging.plan", ...).
std::string shippedPlanName(int testCase);

} // namespace plan
