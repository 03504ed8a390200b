// Each companion program run with bad command lines: a clear cause on stderr, exit status 2,
// nothing on stdout; and --version.
#include "varnholtVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome runProgram(const QString& program, const QStringList& args,
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(program, args);
    Outcome r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << " did not end";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

struct Program {
    const char* name;
    const char* path;
};

const std::vector<Program> programs = {
    {"varnholt-convert", VARNHOLT_CONVERT_EXE},
    {"varnholt-mcu-sim", VARNHOLT_MCU_SIM},
    {"varnholt-smu-sim", VARNHOLT_SMU_SIM},
    {"varnholt-view", VARNHOLT_VIEW},
    {"varnholt-report", VARNHOLT_REPORT},
};

struct BadCase {
    const char* path;
    QStringList args;
    const char* cause; // a part of the first stderr line
};

} // namespace

TEST(CompanionOptions, BadValuesAreRefusedWithStatus2) {
    const std::vector<BadCase> cases = {
        {VARNHOLT_SMU_SIM, {"--soc", "abc"}, "--soc takes a number, not \"abc\""},
        {VARNHOLT_SMU_SIM, {"--soc", "150"}, "--soc must be from 0 to 100, not 150"},
        {VARNHOLT_SMU_SIM, {"--soc", "-1"}, "--soc must be from 0 to 100"},
        {VARNHOLT_SMU_SIM, {"--speed", "0"}, "--speed must be above 0"},
        {VARNHOLT_SMU_SIM, {"--speed", "-2"}, "--speed must be"},
        {VARNHOLT_SMU_SIM, {"--speed", "fast"}, "--speed takes a number"},
        {VARNHOLT_SMU_SIM, {"--fault", "no-reply:0"}, "the N of --fault must be 1 or more"},
        {VARNHOLT_SMU_SIM, {"--fault", "no-reply:2x"}, "the N of --fault takes a whole number"},
        {VARNHOLT_SMU_SIM, {"--fault", "melt:3"}, "--fault takes no-reply:N"},
        {VARNHOLT_SMU_SIM, {"--link-name", "a/b"}, "one path element"},
        {VARNHOLT_SMU_SIM, {"--soc"}, "Missing value after '--soc'"},
        {VARNHOLT_SMU_SIM, {"--soc", "10", "--soc", "20"}, "--soc is given more than once"},
        {VARNHOLT_SMU_SIM, {"stray"}, "unexpected argument \"stray\""},
        {VARNHOLT_MCU_SIM, {"--rate", "-1"}, "--rate must be"},
        {VARNHOLT_MCU_SIM, {"--rate", "0"}, "--rate must be above 0"},
        {VARNHOLT_MCU_SIM, {"--rate", "500"}, "--rate must be from 0 to 174.5"},
        {VARNHOLT_MCU_SIM, {"--rate", "often"}, "--rate takes a number"},
        {VARNHOLT_MCU_SIM, {"--frames", "-5"}, "--frames must be 0 or more"},
        {VARNHOLT_MCU_SIM, {"--frames", "ten"}, "--frames takes a whole number"},
        {VARNHOLT_MCU_SIM, {"--fault-frame", "-1"}, "--fault-frame must be 0 or more"},
        {VARNHOLT_MCU_SIM, {"--fault", "melt"}, "unknown fault \"melt\""},
        {VARNHOLT_MCU_SIM, {"--fault", "hangup-after"}, "hangup-after needs a frame count"},
        {VARNHOLT_MCU_SIM, {"--fault", "hangup-after", "2.5"}, "hangup-after takes a whole number"},
        {VARNHOLT_MCU_SIM, {"--link-name", ".hidden"}, "--link-name must be a plain file name"},
        {VARNHOLT_MCU_SIM, {"--bogus"}, "Unknown option 'bogus'"},
        {VARNHOLT_MCU_SIM, {"--soc-gain", "0"}, "--soc-gain must be from 0.5 to 2"},
        {VARNHOLT_MCU_SIM, {"--soc-gain", "x"}, "--soc-gain takes a number"},
        {VARNHOLT_MCU_SIM, {"--soc-offset", "1e9"}, "--soc-offset must be from -100 to 100"},
        {VARNHOLT_MCU_SIM, {"--soc-offset", "nan"}, "--soc-offset takes a number"},
        {VARNHOLT_MCU_SIM, {"--bench-file", ""}, "--bench-file takes a file name"},
        {VARNHOLT_SMU_SIM, {"--soc-gain", "1.1"}, "Unknown option 'soc-gain'"},
        {VARNHOLT_MCU_SIM, {"7"}, "unexpected argument \"7\""},
        {VARNHOLT_CONVERT_EXE, {"param"}, "a conversion and one PATH are needed"},
        {VARNHOLT_CONVERT_EXE, {"melt", "a.xlsx"}, "unknown conversion \"melt\""},
        {VARNHOLT_CONVERT_EXE, {"--bogus", "param", "a.xlsx"}, "Unknown option 'bogus'"},
        {VARNHOLT_VIEW, {"--mcu-period", "soon"}, "--mcu-period takes a number, not \"soon\""},
        {VARNHOLT_VIEW, {"--mcu-period", "0"}, "--mcu-period must be above 0"},
        {VARNHOLT_VIEW, {"--mcu-period", "3600.5"}, "--mcu-period must be from 0 to 3600, not 3600.5"},
        {VARNHOLT_VIEW, {"--mcu-period", "-1"}, "--mcu-period must be from 0 to 3600"},
        {VARNHOLT_VIEW, {"--bogus"}, "Unknown option 'bogus'"},
        // Too many paths is a usage error before any path is looked at (these do not exist).
        {VARNHOLT_VIEW, {"a", "b", "c"}, "give at most two workbooks"},
        {VARNHOLT_REPORT, {"--mcu-period", "1s", "a", "b"}, "--mcu-period takes a number, not \"1s\""},
        {VARNHOLT_REPORT, {"--mcu-period", "0", "a", "b"}, "--mcu-period must be above 0"},
        {VARNHOLT_REPORT, {"--mcu-period", "1e9", "a", "b"}, "--mcu-period must be from 0 to 3600, not 1e9"},
        {VARNHOLT_REPORT, {"--bogus", "a", "b"}, "Unknown option 'bogus'"},
        {VARNHOLT_REPORT, {"a"}, "give two logs, SMDATA and MCUDATA"},
    };
    for (const BadCase& c : cases) {
        const std::string what = std::string(c.path) + " " + c.args.join(' ').toStdString();
        const Outcome r = runProgram(c.path, c.args);
        EXPECT_EQ(r.exitCode, 2) << what;
        EXPECT_TRUE(r.out.isEmpty()) << what;
        const QString first = r.err.section('\n', 0, 0);
        EXPECT_TRUE(first.contains(QString::fromUtf8(c.cause))) << what << ": " << first.toStdString();
        EXPECT_TRUE(r.err.contains("Usage:")) << what;
    }
}

TEST(CompanionOptions, AcceptedValuesGetPastTheCommandLine) {
    // A folder that cannot be used ends the simulators after their options were taken: status 1
    // (a failure to publish), not 2.
    const std::vector<std::pair<const char*, QStringList>> cases = {
        {VARNHOLT_MCU_SIM, {"--rate", "max", "--fault", "hangup-after", "8", "--frames", "0"}},
        {VARNHOLT_MCU_SIM, {"--rate=2.5", "--fault", "lost-byte", "--fault-frame", "0"}},
        {VARNHOLT_SMU_SIM, {"--soc", "0", "--speed", "100000", "--fault", "hang-up:3"}},
        {VARNHOLT_SMU_SIM, {"--soc", "100", "--speed", "0.5", "--fault", "not-a-number:1"}},
    };
    for (const auto& [path, args] : cases) {
        const QStringList all = args + QStringList{"--port-dir", "/dev/null/ports"};
        const Outcome r = runProgram(path, all);
        EXPECT_EQ(r.exitCode, 1) << path << " " << all.join(' ').toStdString() << ": " << r.err.toStdString();
        // The publisher's own cause, naming the folder; no usage text.
        EXPECT_TRUE(r.err.contains("/dev/null/ports")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("Usage:")) << r.err.toStdString();
    }
}

TEST(CompanionOptions, VersionAndHelp) {
    for (const Program& p : programs) {
        for (const char* option : {"--version", "-v"}) {
            const Outcome r = runProgram(p.path, {option});
            EXPECT_EQ(r.exitCode, 0) << p.name;
            EXPECT_EQ(r.out, QString("%1 %2\n").arg(p.name, varnholtVersion)) << p.name;
            EXPECT_TRUE(r.err.isEmpty()) << p.name;
        }
        const Outcome help = runProgram(p.path, {"--help"});
        EXPECT_EQ(help.exitCode, 0) << p.name;
        EXPECT_TRUE(help.out.startsWith(QString("Usage: %1").arg(p.name))) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains("--version")) << p.name;
    }
    EXPECT_STREQ(varnholtVersion, VARNHOLT_PROJECT_VERSION);
}

// A CI service starts the companions without XDG_RUNTIME_DIR: Qt must not warn on stderr, which
// then holds only the program's own words. Each run gets a fresh TMPDIR, so the private
// runtime folder is made here and not found left over.
TEST(CompanionOptions, NoQtWarningWithoutARuntimeFolder) {
    QTemporaryDir dir;
    const QString plan = dir.filePath("one.plan");
    {
        QFile f(plan);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("rest 1 s\n");
    }
    const QString missing = dir.filePath("missing-SmData.xlsx");
    const struct {
        const char* path;
        QStringList args;
        int status;
        QString err; // the whole of stderr
    } cases[] = {
        {VARNHOLT_RUN, {"--check-plan", plan}, 0, ""},
        {VARNHOLT_REPORT, {"--png", dir.filePath("plot.png"), missing, missing},
         1, "varnholt-report: " + missing + ": cannot open: No such file or directory\n"},
        {VARNHOLT_CONVERT_EXE, {"--bdf", dir.filePath("out.bdf.csv"), missing},
         1, "varnholt-convert: " + missing + ": cannot open: No such file or directory\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        const QString tmp = dir.filePath(QString("tmp%1").arg(n++));
        ASSERT_TRUE(QDir().mkpath(tmp));
        environment.insert("TMPDIR", tmp);
        const Outcome r = runProgram(c.path, c.args, environment);
        EXPECT_EQ(r.exitCode, c.status) << c.path << ": " << r.err.toStdString();
        EXPECT_EQ(r.err, c.err) << c.path;
        QFileInfo runtime(tmp + QString("/varnholt-runtime-%1").arg(::geteuid()));
        EXPECT_TRUE(runtime.isDir()) << c.path;
        EXPECT_EQ(runtime.permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                      QFileDevice::WriteUser | QFileDevice::ExeUser)
            << c.path;
    }
}
