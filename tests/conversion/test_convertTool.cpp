// varnholt-convert run as a program, in a working directory of its own.
#include "logFiles.h"
#include "zipFixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace convtest;

namespace {

struct Result {
    int exitCode = -1;
    QStringList stdoutLines;
    QString stderrText;
};

// `asUser`: through setpriv, as that user and group with no other groups.
Result runTool(const QString& workDir, const QStringList& args, const QString& asUser = {}) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    if (asUser.isEmpty())
        p.start(VARNHOLT_CONVERT_EXE, args);
    else
        p.start("setpriv", QStringList{"--reuid=" + asUser, "--regid=" + asUser, "--clear-groups",
                                       VARNHOLT_CONVERT_EXE} + args);
    Result r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        ADD_FAILURE() << "varnholt-convert did not run";
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.stdoutLines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    if (r.stdoutLines.back().isEmpty())
        r.stdoutLines.removeLast();
    r.stderrText = QString::fromUtf8(p.readAllStandardError());
    return r;
}

Record smallPulseLog() {
    Record r;
    r.sample(4100, 0).sample(4100, -1);
    r.hold(3, 3900, -1000);
    r.ramp(30, 3950, 4050, -1);
    r.hold(3, 3800, -1000);
    r.ramp(30, 3850, 3950, -1);
    return r;
}

} // namespace

TEST(ConvertTool, RunFileInTheWorkingDirectory) {
    QTemporaryDir dir;
    Record r;
    r.sample(3700, 0).sample(3712.5, -1800).sample(3700, -1800);
    writeSmDataLog(dir.filePath("run-SmData.xlsx").toStdString(), r.log);
    const Result res = runTool(dir.path(), {"runfile", "run-SmData.xlsx"});
    EXPECT_EQ(res.exitCode, 0) << res.stderrText.toStdString();
    EXPECT_EQ(res.stdoutLines,
              (QStringList{"RunFile creation success!", "SumDHG = -1.0, SumCHG = 0.0"}));
    EXPECT_EQ(outputsIn(dir.path(), "-BatRunFile.txt").size(), 1);
    EXPECT_EQ(outputsIn(dir.path(), "-BatRunFile.xlsx").size(), 1);
}

// Another user converting in a folder that every user can write to (sticky and world-writable,
// as /tmp): that user's outputs are readable by that user alone, whatever the umask, and each
// run says so once. Only root can be another user here.
TEST(ConvertTool, InAFolderEveryUserCanWriteToTheOutputsArePrivate) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the conversion as a second user through setpriv";
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "no setpriv (util-linux) to run the conversion as a second user";
    constexpr uid_t other = 65534;
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString shared = dir.filePath("shared");
    ASSERT_TRUE(QDir(dir.path()).mkdir("shared"));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    Record r;
    r.sample(3700, 0).sample(3712.5, -1800).sample(3700, -1800);
    const mode_t previous = ::umask(022);
    writeSmDataLog(shared.toStdString() + "/run-SmData.xlsx", r.log);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const Result res = runTool(shared, {"runfile", "run-SmData.xlsx"}, QString::number(other));
        EXPECT_EQ(res.exitCode, 0) << res.stderrText.toStdString();
        EXPECT_EQ(res.stderrText.count("readable by this user only"), 1) << res.stderrText.toStdString();
        EXPECT_TRUE(res.stderrText.contains(shared)) << res.stderrText.toStdString();
    }
    ::umask(previous);
    const QStringList outputs = outputsIn(shared, "-BatRunFile.txt") + outputsIn(shared, "-BatRunFile.xlsx") +
                                outputsIn(shared, "-BatRunFile-2.txt") + outputsIn(shared, "-BatRunFile-2.xlsx");
    EXPECT_GE(outputs.size(), 4) << filesIn(shared).join(' ').toStdString();
    for (const QString& name : outputs) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(shared + "/" + name).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, other) << name.toStdString();
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name.toStdString();
    }
}

TEST(ConvertTool, ParamFileInTheWorkingDirectory) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("logs"));
    writeSmDataLog(dir.filePath("logs/p-SmData.xlsx").toStdString(), smallPulseLog().log);
    const Result res = runTool(dir.path(), {"param", dir.filePath("logs/p-SmData.xlsx")});
    EXPECT_EQ(res.exitCode, 0) << res.stderrText.toStdString();
    EXPECT_EQ(res.stdoutLines, QStringList{"ParamFile creation success!"});
    EXPECT_EQ(outputsIn(dir.path(), "-BatParamFile.xlsx").size(), 1);
    const QStringList txt = outputsIn(dir.path(), "-BatParamFile.txt");
    ASSERT_EQ(txt.size(), 1);
    EXPECT_EQ(readAll(dir.filePath(txt[0])).rfind("#define CIRCUIT_TABLE_LENGTH           3 \n", 0),
              0u);
}

TEST(ConvertTool, FailuresExitNonZero) {
    QTemporaryDir dir;
    writeSmDataLog(dir.filePath("flat-SmData.xlsx").toStdString(), {{4000, 4000}, {0, 0}});
    struct Case {
        QStringList args;
        QStringList lines;
        QString cause; // a part of the line after the status texts; empty when none follows
    };
    const std::vector<Case> cases = {
        {{"param", "missing-SmData.xlsx"}, {"Load SmData failed!"}, "'missing-SmData.xlsx'"},
        {{"runfile", "missing.xlsx"}, {"Load SmData/McuData failed!"}, "'missing.xlsx'"},
        {{"param", "flat-SmData.xlsx"}, {"No sample discharges by more than 2 mA!"}, {}},
        {{"runfile", "log.xls"}, {"Wrong file type!"}, {}},
    };
    for (const Case& c : cases) {
        const Result res = runTool(dir.path(), c.args);
        EXPECT_NE(res.exitCode, 0) << c.args.join(' ').toStdString();
        QStringList lines = res.stdoutLines;
        if (!c.cause.isEmpty() && !lines.isEmpty()) {
            EXPECT_TRUE(lines.takeLast().contains(c.cause)) << c.args.join(' ').toStdString();
        }
        EXPECT_EQ(lines, c.lines) << c.args.join(' ').toStdString();
    }
    EXPECT_EQ(filesIn(dir.path()), QStringList{"flat-SmData.xlsx"});
}

TEST(ConvertTool, HelpAndUsage) {
    QTemporaryDir dir;
    const Result help = runTool(dir.path(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.stdoutLines.join('\n').contains("varnholt-convert param PATH"));
    EXPECT_TRUE(help.stdoutLines.join('\n').contains("varnholt-convert runfile PATH"));
    for (const QStringList& args :
         {QStringList{}, QStringList{"param"}, QStringList{"convert", "a.xlsx"},
          QStringList{"param", "a.xlsx", "b.xlsx"}}) {
        const Result res = runTool(dir.path(), args);
        EXPECT_EQ(res.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(res.stdoutLines.isEmpty());
        EXPECT_TRUE(res.stderrText.contains("Usage:"));
    }
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

// The line after "Load SmData failed!" says why, in the reader's words, naming the file.
TEST(ConvertTool, AFailedLoadPrintsItsCauseOnTheNextLine) {
    QTemporaryDir dir;
    wbtest::writeFile(dir.filePath("notes-SmData.xlsx").toStdString(),
                      "Time stamp,VCELL(mV),ICELL(mA)\n0,3700.0,0.0\n");
    wbtest::Parts parts = wbtest::minimalWorkbook("<row r=\"2\"><c><v>1</v></c></row>");
    parts[2].second = "<!DOCTYPE workbook [<!ENTITY e \"x\">]>" + parts[2].second;
    wbtest::writeZip(dir.filePath("doctype-SmData.xlsx").toStdString(), parts);
    struct Case {
        QString file;
        QString cause; // a part of the cause's line
    };
    const std::vector<Case> cases = {
        {"absent-SmData.xlsx", "cannot open it"},
        {"notes-SmData.xlsx", "not a zip archive"},
        {"doctype-SmData.xlsx", "has a document type declaration"},
    };
    QStringList causes;
    for (const Case& c : cases) {
        const Result res = runTool(dir.path(), {"param", c.file});
        EXPECT_EQ(res.exitCode, 1) << c.file.toStdString();
        ASSERT_EQ(res.stdoutLines.size(), 2) << res.stdoutLines.join('|').toStdString();
        EXPECT_EQ(res.stdoutLines[0], "Load SmData failed!");
        EXPECT_TRUE(res.stdoutLines[1].contains(c.cause)) << res.stdoutLines[1].toStdString();
        EXPECT_TRUE(res.stdoutLines[1].contains("'" + c.file + "'"))
            << res.stdoutLines[1].toStdString();
        causes << res.stdoutLines[1];
    }
    causes.removeDuplicates();
    EXPECT_EQ(causes.size(), 3);
}
