// varnholt-view: plots a running test live from the journals in a folder (the working
// directory by default), or finished McuData and SmData workbooks given as files.
//
// Exit status: 0 after the window closed, 1 when a folder or file cannot be used, 2 on a bad
// option or argument.
#include "viewerWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <clocale>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

const char* version() {
    const char* v = VARNHOLT_VERSION;
    return *v ? v : "unversioned";
}

void setUp(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        "Plots a Varnholt test: follows the journals of the running test in FOLDER (the working\n"
        "directory by default) live, or shows finished McuData and SmData workbooks (a McuData\n"
        "log's -part2, -part3, ... files are read after its first).");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({"mcu-period",
                      "Seconds between two rows of a McuData workbook, which holds no clock "
                      "(default 1).",
                      "SECONDS"});
    parser.addPositionalArgument("path", "A folder to follow, or up to two workbooks.",
                                 "[FOLDER | WORKBOOK...]");
}

int usageError(const QString& text) {
    std::fprintf(stderr, "varnholt-view: %s\nTry 'varnholt-view --help'.\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    setUp(parser);
    const bool parsed = parser.parse(arguments);
    if (!parsed || parser.isSet("help") || parser.isSet("version")) {
        // Help, version and errors need no display.
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName("varnholt-view");
        QCoreApplication::setApplicationVersion(version());
        if (!parsed)
            return usageError(parser.errorText());
        if (parser.isSet("help"))
            parser.showHelp(0);
        parser.showVersion();
    }

    std::optional<double> period_s;
    if (parser.isSet("mcu-period")) {
        bool ok = false;
        period_s = parser.value("mcu-period").toDouble(&ok);
        if (!ok || !(*period_s > 0) || *period_s > 86400)
            return usageError("--mcu-period wants a positive number of seconds, not '" +
                              parser.value("mcu-period") + "'");
    }
    QStringList paths = parser.positionalArguments();
    if (paths.isEmpty())
        paths << QDir::currentPath();
    QString folder;
    for (const QString& p : paths) {
        const QFileInfo info(p);
        if (!info.exists()) {
            std::fprintf(stderr, "varnholt-view: no such folder or file: %s\n", qPrintable(p));
            return 1;
        }
        if (info.isDir())
            folder = p;
    }
    if (!folder.isEmpty() && paths.size() > 1)
        return usageError("give one folder, or workbooks, not both");
    if (paths.size() > 2)
        return usageError("give at most two workbooks (an SmData and a McuData log)");

    QApplication app(argc, argv);
    // Number parsing and formatting in the libraries below assume the C locale's point.
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setApplicationName("varnholt-view");
    QCoreApplication::setApplicationVersion(version());
    viewer::ViewerWindow window(period_s);
    if (!folder.isEmpty()) {
        window.followFolder(folder);
    } else {
        QString error;
        if (!window.openWorkbooks(paths, &error)) {
            std::fprintf(stderr, "varnholt-view: %s\n", qPrintable(error));
            return 1;
        }
    }
    window.show();
    return app.exec();
}
