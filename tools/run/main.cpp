// varnholt-run: a test on the bench without a window, judged for CI.
#include "benchRun.h"
#include "commandLine.h"
#include "journalWriter.h"
#include "junitReport.h"
#include "logging.h"
#include "planFile.h"
#include "runOptions.h"
#include "runtimeFolder.h"
#include "signalPipe.h"
#include "verdictStage.h"

#include <QGuiApplication>
#include <QTimer>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

plan::SafeWindow windowOf(const runner::WindowOptions& o) {
    plan::SafeWindow w = plan::defaultSafeWindow();
    if (o.minVoltage_mV)
        w.minVoltage_mV = *o.minVoltage_mV;
    if (o.maxVoltage_mV)
        w.maxVoltage_mV = *o.maxVoltage_mV;
    if (o.maxCurrent_mA)
        w.maxCurrent_mA = *o.maxCurrent_mA;
    if (o.minTime_s)
        w.minTime_s = *o.minTime_s;
    if (o.maxTime_s)
        w.maxTime_s = *o.maxTime_s;
    return w;
}

// Every error of the plan on stderr, "FILE: line N: reason"; true when there was none.
bool planHolds(const std::string& path, const plan::ParsedPlan& parsed) {
    for (const plan::PlanError& e : parsed.errors)
        std::fprintf(stderr, "%s: %s\n", path.c_str(), plan::errorText(e).c_str());
    return parsed.errors.empty();
}

// A refused run still replaces the JUnit file it was asked for, when it can: a CI job that
// keeps an earlier run's file must not read its verdict as this run's.
void refusedInJUnit(const std::string& junitPath, const std::string& why) {
    if (junitPath.empty())
        return;
    verdict::Verdict refused = verdict::notJudged("the run was refused: " + why, nullptr);
    try {
        verdict::writeJUnit(refused, {"varnholt-run", verdict::junitTimestamp(std::time(nullptr)), 0, {}, {}},
                            junitPath);
    } catch (const std::exception&) {
        // Its folder is what was refused, or it cannot be written: the refusal said enough.
    }
}

// The one --junit of a refused command line; none when it is not one.
std::string junitOf(const cli::CommandLine& line) {
    try {
        return line.text(QStringLiteral("junit")).toLocal8Bit().toStdString();
    } catch (const cli::UsageError&) {
        return {};
    }
}

int reportOnly(const runner::RunOptions& o) {
    runner::JudgeRequest request;
    request.smData = o.smData;
    request.mcuData = o.mcuData;
    request.limits = runner::parseLimits(o.limits);
    request.junitPath = o.junitPath;
    request.bdfPath = o.bdfPath;
    request.suite = "varnholt-run report " + o.smData;
    request.properties = {{"smdata", o.smData}, {"mcudata", o.mcuData}};
    try {
        request.bdfSteps = bdf::readSteps(o.smData);
    } catch (const std::exception&) {
        // The report says what is wrong with the log.
    }
    const runner::JudgeResult result = runner::judgeRun(request);
    for (const std::string& p : result.problems)
        std::fprintf(stderr, "varnholt-run: %s\n", p.c_str());
    for (const std::string& f : result.written)
        std::printf("written: %s\n", f.c_str());
    for (const std::string& line : runner::verdictLines(result.verdict))
        std::printf("%s\n", line.c_str());
    std::printf("exit status %d\n", result.exitStatus);
    return result.exitStatus;
}

} // namespace

int main(int argc, char* argv[]) {
    cli::CommandLine commandLine(QStringLiteral("varnholt-run"), runner::runDescription(), runner::runSynopsis());
    runner::declareRunOptions(commandLine);
    runner::RunOptions options;
    try {
        if (!commandLine.parse(argc, argv))
            return 0;
        options = runner::readRunOptions(commandLine);
        runner::parseLimits(options.limits);
        // Before the first command goes to the instrument: a run that could not keep its
        // results is refused now, not found out hours later.
        runner::checkOutputs(options);
    } catch (const cli::UsageError& e) {
        refusedInJUnit(junitOf(commandLine), e.what());
        return commandLine.refuse(e);
    } catch (const std::invalid_argument& e) {
        refusedInJUnit(junitOf(commandLine), e.what());
        return commandLine.refuse(cli::UsageError(QString::fromStdString(e.what())));
    }

    // The report's plot needs a GUI application (fonts); it draws into an image, so the
    // offscreen platform serves on a bench PC without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string runtime = platform::ensureRuntimeFolder();
    if (!runtime.empty())
        std::fprintf(stderr, "varnholt-run: %s\n", runtime.c_str());
    QGuiApplication app(argc, argv);
    // No decimal comma may reach a file, whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    journal::setFailureReporter(
        [](const std::string& text) { qCWarning(common::lcJournal, "%s", text.c_str()); });

    if (options.mode == runner::Mode::ReportOnly)
        return reportOnly(options);

    // A plan is checked whole before anything is opened; a bad one is refused with status 2.
    sourcemeter::TestPlan testPlan;
    std::string planName;
    if (options.mode == runner::Mode::CheckPlan) {
        bool allHold = true;
        for (const std::string& path : options.checkedPlans) {
            const plan::ParsedPlan parsed = plan::readPlanFile(path, windowOf(options.window));
            if (planHolds(path, parsed))
                std::printf("%s: %zu step%s, within the safe window\n", path.c_str(), parsed.plan.size(),
                            parsed.plan.size() == 1 ? "" : "s");
            else
                allHold = false;
        }
        return allHold ? 0 : cli::usageExitStatus;
    }
    if (options.mode == runner::Mode::RunPlan) {
        const plan::ParsedPlan parsed = plan::readPlanFile(options.planPath, windowOf(options.window));
        if (!planHolds(options.planPath, parsed)) {
            refusedInJUnit(options.junitPath, options.planPath + ": the plan has errors");
            return cli::usageExitStatus;
        }
        testPlan = parsed.plan;
        planName = parsed.name;
    } else {
        // The shipped plan of the case gives the number of its steps for the progress.
        const plan::ParsedPlan shipped =
            plan::readPlanFile(plan::shippedPlanPath(options.testCase), plan::defaultSafeWindow());
        testPlan = shipped.plan;
    }

    // Ctrl-C, SIGTERM and SIGHUP end the run in order: output off, logs placed, status 3.
    const int signalFd = platform::installSignalPipe({SIGINT, SIGTERM, SIGHUP});
    if (signalFd < 0)
        std::fprintf(stderr, "varnholt-run: no orderly end on signals: %s\n", std::strerror(errno));

    runner::BenchRun run(options, std::move(testPlan), planName, signalFd);
    QObject::connect(&run, &runner::BenchRun::done, &app, [&app](int status) { app.exit(status); },
                     Qt::QueuedConnection);
    QTimer::singleShot(0, &run, [&run] { run.start(); });
    return app.exec();
}
