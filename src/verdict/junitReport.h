#pragma once
// A run's verdict as JUnit XML, the report CI servers read: one <testsuite> in <testsuites>,
// one <testcase> per limit check and per informational figure; a failed limit is a <failure
// type="limit">, a run that could not be judged a single <testcase name="verdict"> with an
// <error>. Any thread; the file replaces the one at its path in one step
// (common::replaceFileAt), so a CI job never reads an earlier run's verdict as this one's.
// The one description of this format: docs/file-formats.md, "JUnit XML".
#include "verdict.h"

#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace verdict {

struct RunInfo {
    std::string suiteName; // the <testsuite>'s name, e.g. "varnholt-run plan.json"
    std::string startTime; // ISO 8601, e.g. "2024-05-01T09:30:00" (junitTimestamp)
    double duration_s = 0;
    std::string hostname;
    // <properties>: plan, case, ports, files written, ... in the order given.
    std::vector<std::pair<std::string, std::string>> properties;
};

// The local time as JUnit's timestamp attribute wants it: "YYYY-MM-DDThh:mm:ss".
std::string junitTimestamp(std::time_t when);

// The document, for a file or a test.
std::string junitXml(const Verdict& verdict, const RunInfo& info);

// Writes junitXml to path, replacing what is there. Throws common::PlacementError when the file
// cannot be written; an earlier file at path is then removed.
void writeJUnit(const Verdict& verdict, const RunInfo& info, const std::string& path);

} // namespace verdict
