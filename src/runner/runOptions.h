#pragma once
// The command line of varnholt-run: what to run (a built-in case, a plan file, a plan check or
// a report on finished logs), on which ports, where the files go, the plan's safe window, the
// verdict's limits, the CI outputs and the test-only time scale. Declared on cli::CommandLine,
// so a bad value is refused the companions' way (one line, exit status 2). Main thread,
// before any worker starts.
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace cli {
class CommandLine;
}

namespace runner {

enum class Mode { RunCase, RunPlan, CheckPlan, ReportOnly };

// One limit as given: the option it came with and its text ("NomSOC=3").
struct LimitOption {
    enum class Kind { MaxError, MaxErrorAtEmpty, MaxCapacityError };
    Kind kind;
    std::string text;
};

// Overrides of the plan's safe window; unset: the default window.
struct WindowOptions {
    std::optional<double> minVoltage_mV, maxVoltage_mV, maxCurrent_mA, minTime_s, maxTime_s;
};

struct RunOptions {
    Mode mode = Mode::RunCase;
    int testCase = 0;          // RunCase: 1..4 as the man page numbers them
    std::string planPath;      // RunPlan, CheckPlan (the first)
    std::vector<std::string> checkedPlans; // CheckPlan: every file, in the order given
    std::string smData;        // ReportOnly
    std::string mcuData;       // ReportOnly
    std::string smuPort;       // as given
    std::string mcuPort;       // empty: no MCU link
    std::string outFolder;     // empty: the working folder
    WindowOptions window;
    std::vector<LimitOption> limits;
    std::string junitPath;
    std::string bdfPath;
    double timeScale = 1.0;
    bool quiet = false;        // no progress, only the summary
};

// The program's description and synopsis for its command line.
QString runDescription();
QStringList runSynopsis();
// Declares every option on `line`.
void declareRunOptions(cli::CommandLine& line);
// Reads and checks the options of a parsed line; throws cli::UsageError.
RunOptions readRunOptions(const cli::CommandLine& line);
// Checks that every output asked for can be made: the folder of the logs and the report's
// files, and the folders of the JUnit and BDF files, exist and are writable. Called before
// anything is opened, so a run that could not keep its results never starts. Throws
// cli::UsageError naming the option, the path and the cause.
void checkOutputs(const RunOptions& options);

} // namespace runner
