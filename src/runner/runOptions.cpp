#include "runOptions.h"

#include "commandLine.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace runner {

namespace {
using cli::CommandLine;
using cli::UsageError;

std::string local(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// The time scale runs the steps' clock faster; the SMU simulator's --speed goes as far.
constexpr double maxTimeScale = 10000.0;
} // namespace

QString runDescription() {
    return QStringLiteral(
        "Runs a test of the Varnholt bench without a window: one of the four built-in test cases\n"
        "or a plan file on the source-measure unit, with the MCU link logged beside it, then judges\n"
        "the gauge with the accuracy report against the limits given. The logs (SmData, McuData),\n"
        "their journals and the report's files go into the working folder or --out FOLDER.\n"
        "Every output's folder is checked before anything is opened.\n"
        "Exit status: 0 every limit held; 1 a limit failed; 2 bad usage, a refused plan or an output\n"
        "folder that is missing or not writable; 3 the run could not be judged (instrument or port\n"
        "failed, report refused, plan ended early, ended by a signal) or an output could not be written.");
}

QStringList runSynopsis() {
    return {QStringLiteral("varnholt-run --smu PORT [--mcu PORT] (--case N | --plan FILE) [options]"),
            QStringLiteral("varnholt-run --check-plan FILE [FILE...] [window options]"),
            QStringLiteral("varnholt-run --report-only SMDATA MCUDATA [limit options]")};
}

void declareRunOptions(CommandLine& line) {
    line.add({QStringLiteral("smu"),
              QStringLiteral("The source-measure unit's port: as the window lists it (its description or\n"
                             "COMn), a device path, or a resource ASRL<n>::INSTR."),
              QStringLiteral("PORT")});
    line.add({QStringLiteral("mcu"), QStringLiteral("The MCU link's port, named as for --smu; without it no MCU link."),
              QStringLiteral("PORT")});
    line.add({QStringLiteral("case"),
              QStringLiteral("Runs built-in test case N: 1 BattCharging, 2 GetSocOcvTable,\n"
                             "3 CurrentPerformanceTest, 4 Custom."),
              QStringLiteral("N")});
    line.add({QStringLiteral("plan"), QStringLiteral("Runs the plan file FILE (checked first; a bad plan is refused)."),
              QStringLiteral("FILE")});
    line.add({QStringLiteral("check-plan"),
              QStringLiteral("Only parses and checks FILE and each further FILE: every error with its file\n"
                             "and line; exit status 0 when all hold, else 2."),
              QStringLiteral("FILE")});
    line.add({QStringLiteral("report-only"),
              QStringLiteral("Judges finished logs: SMDATA and, as the next argument, MCUDATA (workbooks or\n"
                             "journals); nothing is opened."),
              QStringLiteral("SMDATA")});
    line.add({QStringLiteral("out"), QStringLiteral("Folder of the logs and the report (default the working folder)."),
              QStringLiteral("FOLDER")});
    line.add({QStringLiteral("min-voltage"), QStringLiteral("Safe window: the lowest voltage a plan may name, mV."),
              QStringLiteral("MV")});
    line.add({QStringLiteral("max-voltage"), QStringLiteral("Safe window: the highest voltage a plan may name, mV."),
              QStringLiteral("MV")});
    line.add({QStringLiteral("max-current"), QStringLiteral("Safe window: the largest |current| a plan may name, mA."),
              QStringLiteral("MA")});
    line.add({QStringLiteral("min-step-time"), QStringLiteral("Safe window: the shortest time a plan may name, s."),
              QStringLiteral("S")});
    line.add({QStringLiteral("max-step-time"), QStringLiteral("Safe window: the longest time a plan may name, s."),
              QStringLiteral("S")});
    line.add({QStringLiteral("max-error"),
              QStringLiteral("Limit: FIGURE's max |error| in every cycle at most PP percentage points\n"
                             "(FIGURE NomSOC, CusSOC, SmoothSOC or all); repeatable."),
              QStringLiteral("FIGURE=PP")});
    line.add({QStringLiteral("max-error-at-empty"),
              QStringLiteral("Limit: FIGURE's |error| at empty at most PP percentage points; repeatable."),
              QStringLiteral("FIGURE=PP")});
    line.add({QStringLiteral("max-capacity-error"),
              QStringLiteral("Limit: the MCU's full capacity within PERCENT of the measured one (every\n"
                             "figure's, or FIGURE=PERCENT for one); repeatable."),
              QStringLiteral("PERCENT")});
    line.add({QStringLiteral("junit"), QStringLiteral("Writes the verdict as JUnit XML to FILE, replacing it in one step."),
              QStringLiteral("FILE")});
    line.add({QStringLiteral("bdf"), QStringLiteral("Writes the SmData log as Battery Data Format CSV to FILE, replacing it in\none step."),
              QStringLiteral("FILE")});
    line.add({QStringLiteral("quiet"), QStringLiteral("No progress lines, only the summary.")});
    line.add({QStringLiteral("time-scale"),
              QStringLiteral("For tests on simulators: the steps' clock runs FACTOR times faster than real\n"
                             "time (give the SMU simulator the same --speed). Default 1."),
              QStringLiteral("FACTOR"), QStringLiteral("1")});
}

RunOptions readRunOptions(const CommandLine& line) {
    RunOptions o;
    const bool byCase = line.isSet(QStringLiteral("case"));
    const bool byPlan = line.isSet(QStringLiteral("plan"));
    const bool check = line.isSet(QStringLiteral("check-plan"));
    const bool reportOnly = line.isSet(QStringLiteral("report-only"));
    if (int(byCase) + int(byPlan) + int(check) + int(reportOnly) != 1)
        throw UsageError(QStringLiteral("give exactly one of --case, --plan, --check-plan and --report-only"));
    QStringList positional = line.positional();
    if (reportOnly) {
        o.mode = Mode::ReportOnly;
        o.smData = local(line.text(QStringLiteral("report-only")));
        if (positional.isEmpty())
            throw UsageError(QStringLiteral("--report-only needs the McuData log after the SmData log"));
        o.mcuData = local(positional.takeFirst());
    } else if (check) {
        o.mode = Mode::CheckPlan;
        o.planPath = local(line.text(QStringLiteral("check-plan")));
        o.checkedPlans.push_back(o.planPath);
        for (const QString& more : positional)
            o.checkedPlans.push_back(local(more));
        positional.clear();
    } else if (byPlan) {
        o.mode = Mode::RunPlan;
        o.planPath = local(line.text(QStringLiteral("plan")));
    } else {
        o.mode = Mode::RunCase;
        o.testCase = int(line.integer(QStringLiteral("case"), 1, 4));
    }
    if (!positional.isEmpty())
        throw UsageError(QStringLiteral("unexpected argument \"%1\"").arg(positional.front()));

    // An empty value is an unset variable in a CI job's command line ("--mcu $MCU_PORT"), not
    // a choice: taken as "none" it would run hours of test for nothing.
    for (const char* name : {"smu", "mcu", "out", "junit", "bdf"})
        if (line.isSet(QLatin1String(name)) && line.text(QLatin1String(name)).isEmpty())
            throw UsageError(QStringLiteral("--%1 is given an empty name").arg(QLatin1String(name)));
    const bool runs = o.mode == Mode::RunCase || o.mode == Mode::RunPlan;
    o.smuPort = local(line.text(QStringLiteral("smu")));
    o.mcuPort = local(line.text(QStringLiteral("mcu")));
    if (runs && o.smuPort.empty())
        throw UsageError(QStringLiteral("a test needs --smu PORT"));
    if (!runs && (!o.smuPort.empty() || !o.mcuPort.empty()))
        throw UsageError(QStringLiteral("--smu and --mcu belong to a test run (--case or --plan)"));
    if (!o.mcuPort.empty() && o.mcuPort == o.smuPort)
        throw UsageError(QStringLiteral("--smu and --mcu name the same port"));

    o.outFolder = local(line.text(QStringLiteral("out")));
    auto windowValue = [&](const char* name, double min, double max, std::optional<double>& into) {
        if (line.isSet(QLatin1String(name)))
            into = line.number(QLatin1String(name), min, max);
    };
    WindowOptions& w = o.window;
    windowValue("min-voltage", 0, 20000, w.minVoltage_mV);
    windowValue("max-voltage", 0, 20000, w.maxVoltage_mV);
    windowValue("max-current", 0, 100000, w.maxCurrent_mA);
    windowValue("min-step-time", 0, 1e7, w.minTime_s);
    windowValue("max-step-time", 0, 1e7, w.maxTime_s);
    if (w.minVoltage_mV && w.maxVoltage_mV && *w.minVoltage_mV >= *w.maxVoltage_mV)
        throw UsageError(QStringLiteral("--min-voltage must lie below --max-voltage"));
    if (w.minTime_s && w.maxTime_s && *w.minTime_s > *w.maxTime_s)
        throw UsageError(QStringLiteral("--min-step-time must not lie above --max-step-time"));
    const bool windowGiven = w.minVoltage_mV || w.maxVoltage_mV || w.maxCurrent_mA || w.minTime_s || w.maxTime_s;
    if (windowGiven && o.mode != Mode::RunPlan && o.mode != Mode::CheckPlan)
        throw UsageError(QStringLiteral("the safe window options check a plan file (--plan or --check-plan)"));

    const std::pair<const char*, LimitOption::Kind> limitOptions[] = {
        {"max-error", LimitOption::Kind::MaxError},
        {"max-error-at-empty", LimitOption::Kind::MaxErrorAtEmpty},
        {"max-capacity-error", LimitOption::Kind::MaxCapacityError},
    };
    for (const auto& [name, kind] : limitOptions) {
        const LimitOption::Kind k = kind;
        for (const QString& value : line.texts(QLatin1String(name)))
            o.limits.push_back({k, value.toStdString()});
    }
    // Judged only against the MCU's log: without the link the limits are known to fail, so
    // they are refused now rather than after hours of test.
    if (runs && !o.limits.empty() && o.mcuPort.empty())
        throw UsageError(QStringLiteral("a limit judges the MCU's log: it needs --mcu PORT"));
    o.junitPath = local(line.text(QStringLiteral("junit")));
    o.bdfPath = local(line.text(QStringLiteral("bdf")));
    if (o.mode == Mode::CheckPlan && (!o.limits.empty() || !o.junitPath.empty() || !o.bdfPath.empty()))
        throw UsageError(QStringLiteral("--check-plan only checks the plan: no limits, --junit or --bdf"));
    o.timeScale = line.number(QStringLiteral("time-scale"), 0, maxTimeScale);
    if (!(o.timeScale > 0))
        throw UsageError(QStringLiteral("--time-scale must be above 0"));
    o.quiet = line.isSet(QStringLiteral("quiet"));
    return o;
}

namespace {
std::string folderOfFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

QString pathText(const std::string& path) {
    return QString::fromLocal8Bit(path.c_str());
}

// Refuses `option` when no file can be made in `folder`. access() tells a read-only mount, an
// immutable folder and missing permissions alike, for root too.
void refuseUnwritable(const QString& option, const std::string& folder) {
    struct stat info {};
    const bool found = ::stat(folder.c_str(), &info) == 0;
    if (!found || !S_ISDIR(info.st_mode))
        throw UsageError(QStringLiteral("%1 names no folder: %2 (%3)")
                             .arg(option, pathText(folder),
                                  found ? QStringLiteral("not a folder") : QString::fromLocal8Bit(std::strerror(errno))));
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw UsageError(QStringLiteral("%1 names a folder that cannot be written: %2 (%3)")
                             .arg(option, pathText(folder), QString::fromLocal8Bit(std::strerror(errno))));
}

void refuseUnwritableFile(const QString& option, const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw UsageError(QStringLiteral("%1 names a folder, not a file: %2").arg(option, pathText(path)));
    refuseUnwritable(option, folderOfFile(path));
}
} // namespace

void checkOutputs(const RunOptions& o) {
    if (o.mode == Mode::CheckPlan)
        return;
    // The logs and the report's files of a test go into --out; on finished logs the report's
    // files go beside the SmData log.
    if (o.mode == Mode::ReportOnly)
        refuseUnwritable(QStringLiteral("--report-only (the report's files go beside the SmData log)"),
                         folderOfFile(o.smData));
    else
        refuseUnwritable(QStringLiteral("--out"), o.outFolder.empty() ? std::string(".") : o.outFolder);
    if (!o.junitPath.empty())
        refuseUnwritableFile(QStringLiteral("--junit"), o.junitPath);
    if (!o.bdfPath.empty())
        refuseUnwritableFile(QStringLiteral("--bdf"), o.bdfPath);
    if (!o.junitPath.empty() && o.junitPath == o.bdfPath)
        throw UsageError(QStringLiteral("--junit and --bdf name the same file"));
}

} // namespace runner
