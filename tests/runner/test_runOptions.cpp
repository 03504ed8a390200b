#include "commandLine.h"
#include "restrictedFolder.h"
#include "runOptions.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace runner;

namespace {
// Parses and checks a command line as the program does before anything is opened; the
// refusal's text, or empty when it was taken.
std::string parse(const std::vector<std::string>& args, RunOptions* out) {
    cli::CommandLine line(QStringLiteral("varnholt-run"), runDescription(), runSynopsis());
    declareRunOptions(line);
    std::vector<std::string> all{"varnholt-run"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    try {
        line.parse(int(argv.size()), argv.data());
        *out = readRunOptions(line);
        checkOutputs(*out);
        return {};
    } catch (const cli::UsageError& e) {
        return e.what();
    }
}
} // namespace

TEST(RunOptions, RefusesWhatCannotRun) {
    const struct {
        std::vector<std::string> args;
        const char* refusal;
    } cases[] = {
        {{}, "exactly one of"},
        {{"--smu", "COM1", "--case", "1", "--plan", "a.plan"}, "exactly one of"},
        {{"--case", "2"}, "needs --smu"},
        {{"--smu", "COM1", "--case", "0"}, "case"},
        {{"--smu", "COM1", "--case", "5"}, "case"},
        {{"--smu", "COM1", "--case", "x"}, "case"},
        {{"--smu", "COM300", "--mcu", "COM300", "--case", "1"}, "same port"},
        {{"--check-plan", "a.plan", "--smu", "COM1"}, "belong to a test run"},
        {{"--report-only", "a-SmData.xlsx"}, "McuData"},
        {{"--report-only", "a", "b", "c"}, "unexpected argument"},
        {{"--smu", "COM1", "--plan", "a.plan", "b.plan"}, "unexpected argument"},
        {{"--smu", "COM1", "--case", "1", "--max-voltage", "4300"}, "safe window"},
        {{"--check-plan", "a.plan", "--min-voltage", "4000", "--max-voltage", "3000"}, "below --max-voltage"},
        {{"--check-plan", "a.plan", "--max-current", "-5"}, "max-current"},
        {{"--check-plan", "a.plan", "--max-error", "NomSOC=3"}, "only checks"},
        {{"--smu", "COM1", "--case", "1", "--time-scale", "0"}, "above 0"},
        {{"--smu", "COM1", "--case", "1", "--out", "/tmp", "--out", "/"}, "more than once"},
        {{"--smu", "COM1", "--case", "1", "--out", "/no/such/folder"}, "--out names no folder: /no/such/folder"},
        {{"--smu", "COM1", "--case", "1", "--out", "/etc/passwd"}, "names no folder: /etc/passwd (not a folder)"},
        // Unset variables in a CI job's command line.
        {{"--smu", "", "--case", "1"}, "--smu is given an empty name"},
        {{"--smu", "COM1", "--mcu", "", "--case", "1"}, "--mcu is given an empty name"},
        {{"--smu", "COM1", "--case", "1", "--junit", ""}, "--junit is given an empty name"},
        {{"--smu", "COM1", "--case", "1", "--out", ""}, "--out is given an empty name"},
        {{"--smu", "COM1", "--case", "1", "--max-error", "NomSOC=3"}, "needs --mcu"},
        {{"--smu", "COM1", "--case", "1", "--max-capacity-error", "4"}, "needs --mcu"},
        {{"--smu", "COM1", "--case", "1", "--junit", "/no/such/folder/j.xml"}, "--junit names no folder: /no/such/folder"},
        {{"--smu", "COM1", "--case", "1", "--bdf", "/no/such/folder/b.bdf.csv"}, "--bdf names no folder"},
        {{"--smu", "COM1", "--case", "1", "--junit", "/tmp"}, "--junit names a folder, not a file"},
        {{"--smu", "COM1", "--case", "1", "--junit", "/tmp/x", "--bdf", "/tmp/x"}, "the same file"},
        {{"--report-only", "/no/such/folder/a-SmData.xlsx", "b-McuData.xlsx"}, "names no folder: /no/such/folder"},
        {{"--report-only", "a-SmData.xlsx", "b-McuData.xlsx", "--junit", "/no/such/j.xml"}, "--junit names no folder"},
    };
    for (const auto& c : cases) {
        RunOptions o;
        const std::string refusal = parse(c.args, &o);
        EXPECT_NE(refusal.find(c.refusal), std::string::npos)
            << "args " << ::testing::PrintToString(c.args) << " gave \"" << refusal << "\"";
    }
}

TEST(RunOptions, TakesEachMode) {
    RunOptions o;
    ASSERT_EQ(parse({"--smu", "Varnholt SMU simulator", "--mcu", "/dev/pts/3", "--case", "4", "--out", "/tmp",
                     "--max-error", "NomSOC=3", "--max-error", "all=5", "--max-error-at-empty", "CusSOC=2",
                     "--max-capacity-error", "4", "--junit", "j.xml", "--bdf", "b.bdf.csv", "--time-scale", "60"},
                    &o),
              "");
    EXPECT_EQ(o.mode, Mode::RunCase);
    EXPECT_EQ(o.testCase, 4);
    EXPECT_EQ(o.smuPort, "Varnholt SMU simulator");
    EXPECT_EQ(o.mcuPort, "/dev/pts/3");
    EXPECT_EQ(o.outFolder, "/tmp");
    ASSERT_EQ(o.limits.size(), 4u);
    EXPECT_EQ(o.limits[0].kind, LimitOption::Kind::MaxError);
    EXPECT_EQ(o.limits[1].text, "all=5");
    EXPECT_EQ(o.limits[2].kind, LimitOption::Kind::MaxErrorAtEmpty);
    EXPECT_EQ(o.limits[3].kind, LimitOption::Kind::MaxCapacityError);
    EXPECT_EQ(o.junitPath, "j.xml");
    EXPECT_EQ(o.bdfPath, "b.bdf.csv");
    EXPECT_DOUBLE_EQ(o.timeScale, 60);

    ASSERT_EQ(parse({"--check-plan", "p.plan", "--max-voltage", "4300", "--max-step-time", "600"}, &o), "");
    EXPECT_EQ(o.mode, Mode::CheckPlan);
    EXPECT_EQ(o.planPath, "p.plan");
    EXPECT_EQ(o.checkedPlans, std::vector<std::string>{"p.plan"});
    EXPECT_DOUBLE_EQ(*o.window.maxVoltage_mV, 4300);
    EXPECT_DOUBLE_EQ(*o.window.maxTime_s, 600);
    EXPECT_FALSE(o.window.minVoltage_mV);

    // Several plans at once, as a shell's plans/*.plan gives them.
    ASSERT_EQ(parse({"--check-plan", "a.plan", "b.plan", "c.plan"}, &o), "");
    EXPECT_EQ(o.checkedPlans, (std::vector<std::string>{"a.plan", "b.plan", "c.plan"}));

    ASSERT_EQ(parse({"--report-only", "s-SmData.xlsx", "m-McuData.xlsx", "--max-error", "SmoothSOC=4"}, &o), "");
    EXPECT_EQ(o.mode, Mode::ReportOnly);
    EXPECT_EQ(o.smData, "s-SmData.xlsx");
    EXPECT_EQ(o.mcuData, "m-McuData.xlsx");

    ASSERT_EQ(parse({"--smu", "ASRL300::INSTR", "--plan", "p.plan", "--min-voltage", "2800"}, &o), "");
    EXPECT_EQ(o.mode, Mode::RunPlan);
    EXPECT_DOUBLE_EQ(*o.window.minVoltage_mV, 2800);
    EXPECT_DOUBLE_EQ(o.timeScale, 1);
}

// A folder that takes no file (chattr +i stops root too) refuses the run as a missing one does.
TEST(RunOptions, RefusesAFolderThatTakesNoFile) {
    QTemporaryDir parent;
    testsupport::FrozenFolder frozen(parent.path().toStdString());
    if (!frozen.unavailable().empty())
        GTEST_SKIP() << frozen.unavailable();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--smu", "COM1", "--case", "1", "--out", frozen.path()},
          std::vector<std::string>{"--smu", "COM1", "--case", "1", "--junit", frozen.path() + "/j.xml"}}) {
        RunOptions o;
        const std::string refusal = parse(args, &o);
        EXPECT_NE(refusal.find("names a folder that cannot be written: " + frozen.path()), std::string::npos)
            << refusal;
    }
}
