// varnholt-view: plots a running test live from the journals in a folder (the working
// directory by default), or finished McuData and SmData workbooks given as files.
//
// Exit status: 0 after the window closed, 1 when a folder or file cannot be used or no display
// can be opened, 2 on a bad option or argument.
#include "commandLine.h"
#include "desktopIdentity.h"
#include "displayCheck.h"
#include "varnholtVersion.h"
#include "viewerWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <clocale>
#include <cstdio>
#include <optional>

namespace {

// A McuData row every hour is the slowest a bench log is taken at.
constexpr double maxMcuPeriod_s = 3600;

} // namespace

int main(int argc, char** argv) {
    // Help, version and a refused command line need no display: the window's application is
    // made only once the command line was taken.
    cli::CommandLine commandLine(
        QStringLiteral("varnholt-view"),
        QStringLiteral(
            "Plots a Varnholt test: follows the journals of the running test in FOLDER (the working\n"
            "directory by default) live, or shows finished McuData and SmData workbooks, each of the\n"
            "kind its headings name, on its time record's clock (a log's -part2, -part3, ... files\n"
            "are read after its first).\n"
            "  FOLDER | WORKBOOK...  a folder to follow, or up to two workbooks.\n"
            "Exit status: 0 after the window closed, 1 when a folder or file cannot be used or no\n"
            "display can be opened, 2 on a bad option or argument."),
        {QStringLiteral("varnholt-view [--mcu-period SECONDS] [FOLDER | WORKBOOK...]"),
         QStringLiteral("varnholt-view --help | --version")});
    commandLine.add({QStringLiteral("mcu-period"),
                     QStringLiteral("Seconds between two frames of a McuData workbook without a time\n"
                                    "record, which holds no clock (default 1; above 0, up to 3600)."),
                     QStringLiteral("SECONDS")});
    std::optional<double> period_s;
    QStringList paths;
    QString folder;
    try {
        if (!commandLine.parse(argc, argv))
            return 0;
        if (commandLine.isSet(QStringLiteral("mcu-period"))) {
            period_s = commandLine.number(QStringLiteral("mcu-period"), 0.0, maxMcuPeriod_s);
            if (!(*period_s > 0))
                throw cli::UsageError(QStringLiteral("--mcu-period must be above 0"));
        }
        paths = commandLine.positional();
        // The count is a usage error whatever the paths are, so it is told before any is looked at.
        if (paths.size() > 2)
            throw cli::UsageError(QStringLiteral("give at most two workbooks (an SmData and a McuData log)"));
        if (paths.isEmpty())
            paths << QDir::currentPath();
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
            throw cli::UsageError(QStringLiteral("give one folder, or workbooks, not both"));
    } catch (const cli::UsageError& e) {
        return commandLine.refuse(e);
    }

    // Qt aborts when its platform cannot reach a display; say why in one line instead.
    const QString noDisplay = app::displayProblem(argc, argv);
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "varnholt-view: cannot open a display: %s\n", qPrintable(noDisplay));
        return 1;
    }

    QApplication app(argc, argv);
    // Number parsing and formatting in the libraries below assume the C locale's point.
    std::setlocale(LC_NUMERIC, "C");
    ui::setDesktopIdentity(ui::viewerIdentity);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(varnholtVersion));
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
