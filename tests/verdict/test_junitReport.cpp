// The JUnit report of a held, a failed and a not-judged run, read back by junitparser (as a
// CI server reads it), from a report made on synthetic logs with a known gauge error.
#include "junitReport.h"

#include "filePlacement.h"
#include "syntheticBench.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using report::SocFigure;
using verdict::LimitKind;

struct Expected {
    std::string suite;
    std::vector<std::pair<std::string, std::string>> properties;
    QJsonArray cases;
};

QJsonObject caseOf(const std::string& name, const char* result, const std::string& message = {}) {
    QJsonObject c{{"name", QString::fromStdString(name)}, {"result", result}};
    if (!message.empty())
        c.insert("message", QString::fromStdString(message));
    return c;
}

// Writes the report and runs the reader; the reader's complaint, or empty.
std::string readBack(const verdict::Verdict& v, const Expected& e, const QString& path) {
    verdict::RunInfo info;
    info.suiteName = e.suite;
    info.startTime = verdict::junitTimestamp(1767225600);
    info.duration_s = 7265.5;
    info.hostname = "bench-3";
    info.properties = e.properties;
    verdict::writeJUnit(v, info, path.toStdString());
    QJsonObject properties{{"verdict", verdict::outcomeName(v.outcome)}};
    for (const auto& [name, value] : e.properties)
        properties.insert(QString::fromStdString(name), QString::fromStdString(value));
    const QJsonObject expected{{"suite", QString::fromStdString(e.suite)},
                               {"hostname", "bench-3"},
                               {"timestamp", QString::fromStdString(info.startTime)},
                               {"properties", properties},
                               {"cases", e.cases}};
    QProcess check;
    check.start("/usr/bin/python3",
                {VARNHOLT_JUNIT_CHECK, path,
                 QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Compact))});
    if (!check.waitForFinished(120000))
        return "the reader did not finish";
    if (check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0)
        return check.readAllStandardError().toStdString() +
               check.readAllStandardOutput().toStdString();
    return {};
}

// The report of a gauge 2 pp above the reference: NomSOC's max error is 2 pp.
report::Result offsetGauge() {
    const reporttest::Synthetic s = reporttest::makeSynthetic({}, {2.0, 1.0, 0, -1});
    return report::analyze(s.sm, s.mcu);
}

TEST(JUnitReport, HeldAndFailedLimitsAndEveryFigureAsTestCases) {
    QTemporaryDir dir;
    const report::Result result = offsetGauge();
    ASSERT_EQ(result.reported().size(), 1u);
    struct Case {
        const char* file;
        double limit_pp;
        bool held;
    };
    for (const Case& c : {Case{"held.xml", 3.0, true}, Case{"failed.xml", 1.5, false}}) {
        const verdict::Verdict v =
            verdict::judge(result, {{LimitKind::MaxError, SocFigure::Normalized, c.limit_pp}});
        ASSERT_EQ(v.checks.size(), 1u);
        ASSERT_EQ(v.checks[0].held, c.held) << v.checks[0].message;
        Expected e{"bench <3> & \"plan\"",
                   {{"plan", "plans/a&b.json"}, {"ports", "/dev/ttyUSB0 /dev/ttyUSB1"}},
                   {}};
        e.cases.append(caseOf("cycle 1 NomSOC max error limit", c.held ? "pass" : "failure",
                              v.checks[0].message));
        for (const verdict::Check& f : v.figures) {
            QJsonObject figure = caseOf(f.name, "pass");
            figure.insert("out", QString::fromStdString(f.message));
            e.cases.append(figure);
        }
        EXPECT_EQ(readBack(v, e, dir.filePath(c.file)), "") << c.file;
    }
}

TEST(JUnitReport, ANotJudgedRunIsOneErrorWithItsReason) {
    QTemporaryDir dir;
    // A reason from outside: markup, quotes, a line break, a control character and a byte that
    // is not UTF-8 must neither break the file nor be lost beyond the replaced characters.
    const std::string reason = "logs/<run> & \"x\": no cycle\npassed\x01 the gate \xff";
    const verdict::Verdict v = verdict::notJudged(reason, nullptr);
    Expected e{"run", {{"case", "2"}}, {}};
    e.cases.append(
        caseOf("verdict", "error",
               "logs/<run> & \"x\": no cycle\npassed\xEF\xBF\xBD the gate \xEF\xBF\xBD"));
    EXPECT_EQ(readBack(v, e, dir.filePath("notJudged.xml")), "");
}

// A CI workspace keeps the last run's file: the next run's verdict takes its place whole.
TEST(JUnitReport, ReplacesAnEarlierRunsFile) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("taken.xml").toStdString();
    verdict::writeJUnit(verdict::notJudged("first", nullptr), {}, path);
    verdict::writeJUnit(verdict::notJudged("second", nullptr), {}, path);
    const std::string text = verdict::junitXml(verdict::notJudged("second", nullptr), {});
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), text);
}

} // namespace

// Limits that held beside an output that could not be written: CI reads an error, and the
// exit status is that of a run that cannot be judged.
TEST(JUnitReport, AnOutputNotWrittenIsAnErrorBesideTheFigures) {
    QTemporaryDir dir;
    const report::Result result = offsetGauge();
    verdict::Verdict v = verdict::judge(result, {{LimitKind::MaxError, SocFigure::Normalized, 3.0}});
    ASSERT_EQ(v.outcome, verdict::Outcome::Held);
    EXPECT_EQ(verdict::exitStatus(v), 0);
    v.outputFailures = {"the Battery Data Format file out/run.bdf.csv: No space left on device"};
    EXPECT_EQ(verdict::exitStatus(v), 3);
    Expected e{"run", {}, {}};
    e.cases.append(caseOf("cycle 1 NomSOC max error limit", "pass", v.checks[0].message));
    for (const verdict::Check& f : v.figures) {
        QJsonObject figure = caseOf(f.name, "pass");
        figure.insert("out", QString::fromStdString(f.message));
        e.cases.append(figure);
    }
    e.cases.append(caseOf("output 1", "error", v.outputFailures[0]));
    EXPECT_EQ(readBack(v, e, dir.filePath("output.xml")), "");
}
