// varnholt-view's command line: help and version, bad options, and paths it cannot use, each
// answered with a text and an exit status, never a crash or a window left open.
#include "workbook.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int exitCode;
    QString out, err;
};

Outcome view(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(VARNHOLT_VIEW, arguments);
    EXPECT_TRUE(p.waitForFinished(20000));
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(ViewTool, HelpAndVersion) {
    // No display at all: a window application made before the options were taken would abort.
    QProcessEnvironment headless = QProcessEnvironment::systemEnvironment();
    headless.remove("DISPLAY");
    headless.remove("WAYLAND_DISPLAY");
    headless.insert("QT_QPA_PLATFORM", "xcb");
    const Outcome help = view({"--help"}, headless);
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains("--mcu-period"));
    EXPECT_TRUE(help.out.contains("FOLDER"));
    const Outcome version = view({"--version"}, headless);
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_TRUE(version.out.startsWith("varnholt-view "));
    // A refused command line needs no display either.
    EXPECT_EQ(view({"--mcu-period", "0"}, headless).exitCode, 2);
}

// Without a display the viewer says why in one line and ends with status 1, as the program's
// window does, instead of Qt's abort.
TEST(ViewTool, WithoutADisplayOneLineAndStatus1) {
    QTemporaryDir dir;
    const std::pair<QMap<QString, QString>, QString> cases[] = {
        {{{"QT_QPA_PLATFORM", "xcb"}}, "DISPLAY is not set"},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":4711"}}, "no X server at :4711 accepted the connection"},
    };
    for (const auto& [variables, reason] : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        for (auto v = variables.begin(); v != variables.end(); ++v)
            environment.insert(v.key(), v.value());
        const Outcome r = view({dir.path()}, environment);
        EXPECT_EQ(r.exitCode, 1) << reason.toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.err, "varnholt-view: cannot open a display: " + reason + "\n");
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

TEST(ViewTool, BadInputGetsATextAndAStatus) {
    QTemporaryDir dir;
    const QString notBook = dir.filePath("a-SmData.xlsx");
    {
        QFile f(notBook);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("plain text\n");
    }
    const QString folder = dir.path();
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {{"--frobnicate"}, 2, "Unknown option 'frobnicate'"},
        {{"--mcu-period", "zero"}, 2, "--mcu-period takes a number"},
        {{"--mcu-period", "-1"}, 2, "--mcu-period must be from 0 to 3600"},
        {{folder, notBook}, 2, "not both"},
        {{dir.filePath("nothing-here")}, 1, "no such folder or file"},
        {{notBook}, 1, "cannot read"},
    };
    for (const Case& c : cases) {
        const Outcome r = view(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
}
