#include "verdictStage.h"

#include "atOnce.h"
#include "bdfWriter.h"
#include "filePlacement.h"
#include "hostName.h"
#include "junitReport.h"
#include "logInput.h"
#include "pathName.h"
#include "reportOutputs.h"
#include "runOptions.h"

#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace runner {

namespace {
verdict::LimitKind kindOf(LimitOption::Kind kind) {
    switch (kind) {
    case LimitOption::Kind::MaxError:
        return verdict::LimitKind::MaxError;
    case LimitOption::Kind::MaxErrorAtEmpty:
        return verdict::LimitKind::MaxErrorAtEmpty;
    case LimitOption::Kind::MaxCapacityError:
        break;
    }
    return verdict::LimitKind::MaxCapacityError;
}

const char* optionName(LimitOption::Kind kind) {
    switch (kind) {
    case LimitOption::Kind::MaxError:
        return "--max-error";
    case LimitOption::Kind::MaxErrorAtEmpty:
        return "--max-error-at-empty";
    case LimitOption::Kind::MaxCapacityError:
        break;
    }
    return "--max-capacity-error";
}

} // namespace

std::vector<verdict::Limit> parseLimits(const std::vector<LimitOption>& options) {
    std::vector<verdict::Limit> limits;
    for (const LimitOption& o : options) {
        try {
            // A capacity limit may be a bare percentage: it then holds for every figure.
            const bool bare = o.kind == LimitOption::Kind::MaxCapacityError && o.text.find('=') == std::string::npos;
            limits.push_back(verdict::parseLimit(kindOf(o.kind), bare ? "all=" + o.text : o.text));
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument(std::string(optionName(o.kind)) + " " + o.text + ": " + e.what());
        }
    }
    return limits;
}

std::vector<std::string> verdictLines(const verdict::Verdict& v) {
    std::vector<std::string> lines;
    std::string head = std::string("verdict: ") + verdict::outcomeName(v.outcome);
    if (v.outcome == verdict::Outcome::NotJudged && !v.notJudgedReason.empty())
        head += ": " + v.notJudgedReason;
    else if (v.outcome == verdict::Outcome::Held && v.checks.empty())
        head += " (no limit was given)";
    lines.push_back(head);
    for (const verdict::Check& c : v.checks)
        lines.push_back(std::string(c.held ? "  held   " : "  FAILED ") + c.message);
    for (const std::string& f : v.outputFailures)
        lines.push_back("  NOT WRITTEN " + f);
    return lines;
}

namespace {
// The cause names the path itself when the placement said it.
std::string failure(const std::string& what, const std::string& path, const std::string& cause) {
    return what + " " + path + ": " + (cause.rfind(path + ": ", 0) == 0 ? cause.substr(path.size() + 2) : cause);
}
} // namespace

JudgeResult judgeRun(const JudgeRequest& request) {
    JudgeResult out;
    std::unique_ptr<report::Result> result;
    std::string refusal;
    std::shared_ptr<const report::Result> partial;
    report::SmLog sm;
    report::McuLog mcu;
    bool haveSm = false, haveMcu = false;
    std::vector<std::string> outputFailures;
    try {
        std::vector<std::function<void()>> reads;
        if (!request.smData.empty())
            reads.push_back([&] { sm = loginput::readSmLog(request.smData); });
        if (!request.mcuData.empty())
            reads.push_back([&] { mcu = loginput::readMcuLog(request.mcuData); });
        common::runAtOnce(reads);
        haveSm = !request.smData.empty();
        haveMcu = !request.mcuData.empty();
    } catch (const std::exception& e) {
        refusal = e.what();
        out.problems.push_back(std::string("the logs cannot be read: ") + e.what());
    }
    if (haveSm && haveMcu) {
        std::string reportRefusal;
        try {
            result = std::make_unique<report::Result>(report::analyze(sm, mcu));
        } catch (const report::RefusedError& e) {
            reportRefusal = e.what();
            refusal = "report refused: " + reportRefusal;
            if (e.partial())
                partial = std::make_shared<report::Result>(*e.partial());
        }
        // The report's files beside the logs, named by the SmData log's stamp, refused or not.
        try {
            const report::OutputPaths paths =
                report::accuracyOutputPaths(common::folderOf(request.smData), report::smDataStamp(request.smData));
            const std::vector<std::string> written =
                (result ? report::writeOutputs(*result, sm, mcu, paths)
                        : report::writeRefusal(reportRefusal, partial.get(), paths))
                    .all();
            out.written.insert(out.written.end(), written.begin(), written.end());
        } catch (const std::exception& e) {
            outputFailures.push_back(std::string("the report's files: ") + e.what());
        }
    } else if (refusal.empty() && haveSm && !request.limits.empty()) {
        refusal = "there is no McuData log to judge (no --mcu link)";
    }

    if (!request.runNotJudged.empty())
        out.verdict = verdict::notJudged(request.runNotJudged, result ? result.get() : partial.get());
    else if (result)
        out.verdict = verdict::judge(*result, request.limits);
    else if (!refusal.empty())
        out.verdict = verdict::notJudged(refusal, partial.get());
    else
        out.verdict.outcome = verdict::Outcome::Held; // no report was asked for, nor possible

    // The BDF file before the JUnit file, so that the JUnit file can say it failed. Either
    // replaces the file of an earlier run, or removes it when this run's cannot be made.
    if (!request.bdfPath.empty()) {
        try {
            if (!haveSm)
                throw std::runtime_error("there is no SmData log");
            bdf::Steps steps = request.bdfSteps;
            if (steps.sampleStep.size() != sm.samples.size())
                steps.sampleStep.clear();
            const bdf::Written w = bdf::write(sm, haveMcu ? &mcu : nullptr, steps, request.bdfPath, {},
                                              bdf::Existing::Replace);
            out.written.push_back(w.path);
        } catch (const common::PlacementError& e) {
            outputFailures.push_back(failure("the Battery Data Format file", request.bdfPath, e.what()));
        } catch (const std::exception& e) {
            std::string what = failure("the Battery Data Format file", request.bdfPath, e.what());
            if (common::withdrawFile(request.bdfPath))
                what += " (the earlier file was removed)";
            outputFailures.push_back(what);
        }
    }
    out.verdict.outputFailures = outputFailures;
    if (!request.junitPath.empty()) {
        verdict::RunInfo info{request.suite, request.startTime, request.duration_s, platform::hostName(), request.properties};
        for (const std::string& f : out.written)
            info.properties.emplace_back("file", f);
        try {
            verdict::writeJUnit(out.verdict, info, request.junitPath);
            out.written.push_back(request.junitPath);
        } catch (const std::exception& e) {
            out.verdict.outputFailures.push_back(failure("the JUnit report", request.junitPath, e.what()));
        }
    }
    out.exitStatus = verdict::exitStatus(out.verdict);
    return out;
}

} // namespace runner
