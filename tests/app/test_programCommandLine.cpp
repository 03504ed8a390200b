// The program's own command line, run as a process: --help and --version answer without a
// display, and without a display the program ends with one line and status 1, never an abort.
#include "varnholtVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// The program started with no display at all: no DISPLAY, no WAYLAND_DISPLAY, no platform
// chosen, unless `extra` sets one.
Outcome runWithoutDisplay(const QStringList& args, const QMap<QString, QString>& extra = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    for (auto it = extra.begin(); it != extra.end(); ++it)
        environment.insert(it.key(), it.value());
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(VARNHOLT_PROGRAM), args);
    Outcome r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "varnholt " << args.join(' ').toStdString() << " did not end";
        return r;
    }
    // A crash (Qt's abort) is not an exit status.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

TEST(ProgramCommandLine, HelpAndVersionNeedNoDisplay) {
    const QString version = QStringLiteral("varnholt %1\n").arg(QString::fromLatin1(varnholtVersion));
    const std::vector<std::pair<QStringList, bool>> cases = { // arguments, whether help
        {{"--version"}, false},
        {{"-v"}, false},
        {{"-version"}, false},
        {{"-platform", "xcb", "--version"}, false},
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--help", "--version"}, true},
        {{"-style", "fusion", "-help"}, true},
    };
    for (const auto& [args, help] : cases) {
        const Outcome r = runWithoutDisplay(args);
        const std::string what = args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, 0) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << what << ": " << r.err.toStdString();
        if (help) {
            EXPECT_TRUE(r.out.startsWith("Usage: varnholt")) << what << ": " << r.out.toStdString();
            EXPECT_TRUE(r.out.contains("--version") && r.out.contains("--help")) << r.out.toStdString();
        } else {
            EXPECT_EQ(r.out, version) << what;
        }
    }
}

TEST(ProgramCommandLine, WithoutADisplayOneLineAndStatus1) {
    struct Case {
        QStringList args;
        QMap<QString, QString> environment;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {{}, {}, "DISPLAY is not set"},
        {{}, {{"QT_QPA_PLATFORM", "xcb"}}, "DISPLAY is not set"},
        // Arguments Qt would take, or ignore, change nothing.
        {{"--bogus", "-style", "fusion"}, {}, "DISPLAY is not set"},
        {{"-display", ":4711"}, {}, "no X server at :4711 accepted the connection"},
        {{}, {{"DISPLAY", ":4711"}}, "no X server at :4711 accepted the connection"},
        {{}, {{"QT_QPA_PLATFORM", "wayland"}, {"XDG_RUNTIME_DIR", "/nonexistent"}},
         "no Wayland compositor at /nonexistent/wayland-0 (No such file or directory)"},
    };
    for (const Case& c : cases) {
        const Outcome r = runWithoutDisplay(c.args, c.environment);
        const std::string what = c.args.join(' ').toStdString() + " " + c.reason;
        EXPECT_EQ(r.exitCode, 1) << what << ": " << r.err.toStdString();
        EXPECT_EQ(r.err, QStringLiteral("varnholt: cannot open a display: %1\n").arg(c.reason)) << what;
        EXPECT_TRUE(r.out.isEmpty()) << what;
    }
}

// --documents, as the desktop entry starts the program: the Varnholt folder of the documents
// folder the desktop names is made before anything else (here the display check then ends the
// start); a folder that cannot be made is told and the start goes on.
TEST(ProgramCommandLine, DocumentsStartsInTheDocumentsFoldersVarnholtFolder) {
    struct Case {
        const char* name;
        const char* userDirs; // user-dirs.dirs, or none
        const char* blocker;  // a file planted at this place under home, or none
        const char* made;     // the folder expected under home, or none
    };
    const Case cases[] = {
        {"as user-dirs.dirs names it", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", nullptr, "Dokumente/Varnholt"},
        {"without user-dirs.dirs", nullptr, nullptr, "Documents/Varnholt"},
        {"a file in the way", nullptr, "Documents", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString config = home.filePath(".config");
        ASSERT_TRUE(QDir().mkpath(config));
        if (c.userDirs) {
            QFile dirs(config + "/user-dirs.dirs");
            ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
            dirs.write(c.userDirs);
        }
        if (c.blocker) {
            QFile file(home.filePath(c.blocker));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const Outcome r = runWithoutDisplay({"--documents"}, {{"HOME", home.path()}, {"XDG_CONFIG_HOME", config}});
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.back(), "varnholt: cannot open a display: DISPLAY is not set");
        if (c.made) {
            EXPECT_TRUE(QFileInfo(home.filePath(c.made)).isDir()) << r.err.toStdString();
            EXPECT_EQ(lines.size(), 1) << r.err.toStdString();
        } else {
            ASSERT_EQ(lines.size(), 2) << r.err.toStdString();
            EXPECT_TRUE(lines.front().startsWith("varnholt: cannot work in " + home.filePath("Documents/Varnholt")))
                << lines.front().toStdString();
        }
    }
}
