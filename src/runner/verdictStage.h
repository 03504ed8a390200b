#pragma once
// The verdict after a run, or on finished logs: the accuracy report on the SmData and McuData
// logs (with its quality gate), its files beside the logs, the limits held to it, and the CI
// outputs (JUnit XML, Battery Data Format CSV). Qt-free apart from what the report's plot
// needs; main thread, after the workers have placed their files.
#include "bdfWriter.h"
#include "verdict.h"

#include <string>
#include <utility>
#include <vector>

namespace runner {

struct JudgeRequest {
    std::string smData;  // the SmData log (first workbook or journal)
    std::string mcuData; // the McuData log; empty: there is none
    std::vector<verdict::Limit> limits;
    // Non-empty: the run itself cannot be judged (the report is still made for its figures).
    std::string runNotJudged;
    std::string junitPath, bdfPath;
    // The step of each SmData sample for the BDF file (from the test's journal); used only
    // when it has one entry per sample of the log read.
    bdf::Steps bdfSteps;
    // For the JUnit report: the suite's name, the run's start (ISO 8601), its length, and the
    // properties (plan, case, ports, files written).
    std::string suite;
    std::string startTime;
    double duration_s = 0;
    std::vector<std::pair<std::string, std::string>> properties;
};

struct JudgeResult {
    verdict::Verdict verdict;
    int exitStatus = 3;
    std::vector<std::string> written;  // the report's files, the JUnit and BDF files
    std::vector<std::string> problems; // what could not be read, in words; outputs that could
                                       // not be written are the verdict's outputFailures
};

JudgeResult judgeRun(const JudgeRequest& request);

// The limits of the command line; throws std::invalid_argument naming the option.
struct LimitOption;
std::vector<verdict::Limit> parseLimits(const std::vector<LimitOption>& options);

// The verdict as the summary's lines ("verdict: failed", one line per failed check...).
std::vector<std::string> verdictLines(const verdict::Verdict& v);

} // namespace runner
