#include "junitReport.h"

#include "descriptorIo.h"
#include "filePlacement.h"
#include "fileStamp.h"
#include "xmlText.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace verdict {

namespace {

// An attribute or element text from anywhere (a reason may quote a file name).
std::string xml(const std::string& text) {
    std::string out;
    workbook::appendXmlAttribute(out, workbook::xmlCarriable(text));
    return out;
}

std::string seconds(double s) {
    if (!std::isfinite(s) || s < 0)
        s = 0;
    char text[32];
    return std::string(text,
                       std::to_chars(text, text + sizeof text, s, std::chars_format::fixed, 3).ptr);
}

// The class name CI servers group test cases by: the run's suite, so two benches' reports do
// not merge.
void testcase(std::string& out, const std::string& suite, const Check& check, bool limit) {
    out += "    <testcase name=\"" + xml(check.name) + "\" classname=\"" + xml(suite) +
           "\" time=\"0.000\"";
    if (limit && !check.held) {
        out += ">\n      <failure message=\"" + xml(check.message) + "\" type=\"limit\">" +
               xml(check.message) + "</failure>\n    </testcase>\n";
    } else {
        // The figure itself, where CI servers show a passing case's output.
        out += ">\n      <system-out>" + xml(check.message) + "</system-out>\n    </testcase>\n";
    }
}

} // namespace

std::string junitTimestamp(std::time_t when) {
    return common::localTimeText(when, "%Y-%m-%dT%H:%M:%S");
}

std::string junitXml(const Verdict& verdict, const RunInfo& info) {
    const bool judged = verdict.outcome != Outcome::NotJudged;
    std::size_t failures = 0;
    for (const Check& c : verdict.checks)
        failures += c.held ? 0 : 1;
    const std::size_t outputs = verdict.outputFailures.size();
    const std::size_t tests = (judged ? verdict.checks.size() + verdict.figures.size() : 1) + outputs;
    const std::size_t errors = (judged ? 0 : 1) + outputs;
    if (!judged)
        failures = 0;
    const std::string counts = " tests=\"" + std::to_string(tests) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
                               "\"";

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites name=\"" + xml(info.suiteName) + "\"" + counts + " time=\"" +
           seconds(info.duration_s) + "\">\n";
    out += "  <testsuite name=\"" + xml(info.suiteName) + "\"" + counts + " skipped=\"0\" time=\"" +
           seconds(info.duration_s) + "\"";
    if (!info.startTime.empty())
        out += " timestamp=\"" + xml(info.startTime) + "\"";
    if (!info.hostname.empty())
        out += " hostname=\"" + xml(info.hostname) + "\"";
    out += ">\n";
    out += "    <properties>\n";
    out += "      <property name=\"verdict\" value=\"" + std::string(outcomeName(verdict.outcome)) +
           "\"/>\n";
    for (const auto& [name, value] : info.properties)
        out += "      <property name=\"" + xml(name) + "\" value=\"" + xml(value) + "\"/>\n";
    out += "    </properties>\n";
    if (judged) {
        for (const Check& c : verdict.checks)
            testcase(out, info.suiteName, c, true);
        for (const Check& c : verdict.figures)
            testcase(out, info.suiteName, c, false);
    } else {
        out += "    <testcase name=\"verdict\" classname=\"" + xml(info.suiteName) +
               "\" time=\"0.000\">\n      <error message=\"" + xml(verdict.notJudgedReason) +
               "\" type=\"not judged\">" + xml(verdict.notJudgedReason) +
               "</error>\n    </testcase>\n";
    }
    // An output that could not be written fails the run as CI sees it, beside the figures.
    for (std::size_t k = 0; k < outputs; ++k) {
        const std::string& what = verdict.outputFailures[k];
        out += "    <testcase name=\"output " + std::to_string(k + 1) + "\" classname=\"" + xml(info.suiteName) +
               "\" time=\"0.000\">\n      <error message=\"" + xml(what) + "\" type=\"output not written\">" +
               xml(what) + "</error>\n    </testcase>\n";
    }
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}

void writeJUnit(const Verdict& verdict, const RunInfo& info, const std::string& path) {
    const std::string text = junitXml(verdict, info);
    common::replaceFileAt(path, [&](const common::TempFile& temp) {
        const platform::IoOutcome written = platform::writeAll(temp.fd(), text.data(), text.size());
        if (written.end != platform::IoEnd::Done)
            throw std::runtime_error("cannot write the JUnit report: " + written.cause());
    });
}

} // namespace verdict
