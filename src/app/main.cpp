// Varnholt: bench tool for the firmware of a single-cell lithium battery fuel gauge.
#include "commandLine.h"
#include "desktopIdentity.h"
#include "display.h"
#include "displayCheck.h"
#include "journalWriter.h"
#include "localTimeZone.h"
#include "logging.h"
#include "varnholtVersion.h"
#include "signalPipe.h"
#include "startFolder.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char* argv[]) {
    // Help and version need no display; every other argument goes to Qt unchanged.
    {
        const cli::CommandLine commandLine(
            QStringLiteral("varnholt"),
            QStringLiteral(
                "Opens the Varnholt window: the MCU COM Tool and SM COM Tool tabs of a single-cell\n"
                "lithium battery fuel gauge bench. Workbooks are written into the working folder.\n"
                "  --documents  works in the Varnholt folder of the documents folder (made when\n"
                "               missing) instead; the desktop entry starts the program so.\n"
                "Every other argument goes to Qt (for example -platform NAME, -display NAME, -style NAME).\n"
                "Exit status: 0 when the window was closed, 1 when no display can be opened."),
            {QStringLiteral("varnholt [--documents] [QT-ARGUMENT...]"), QStringLiteral("varnholt --help | --version")});
        if (commandLine.printsHelpOrVersion(argc, argv))
            return 0;
    }
    if (app::takeDocumentsOption(argc, argv)) {
        // A folder that cannot be had leaves the program where it was started, which it says.
        const QString folder = app::documentsLogFolder();
        QString cause;
        if (!app::enterFolder(folder, &cause))
            std::fprintf(stderr, "varnholt: cannot work in %s (%s); working in %s\n", qPrintable(folder),
                         qPrintable(cause), qPrintable(QDir::currentPath()));
    }
    // Qt aborts when its platform cannot reach a display; say why in one line instead.
    const QString noDisplay = app::displayProblem(argc, argv);
    if (!noDisplay.isEmpty()) {
        std::fprintf(stderr, "varnholt: cannot open a display: %s\n", qPrintable(noDisplay));
        return 1;
    }

    app::readLocalTimeZoneOnce();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(varnholtVersion));
    ui::setDesktopIdentity(ui::programIdentity);
    // Qt applies the user's locale; any C library number formatting must still never write a
    // decimal comma into a file.
    std::setlocale(LC_NUMERIC, "C");

    // Ctrl-C, a logout or shutdown and a closed terminal end the program as a window close
    // does (a running test's output switched off, both logs written), with status 0. The
    // handlers only write to a pipe, from the start on; the close runs in the GUI thread.
    const int signalFd = platform::installSignalPipe({SIGINT, SIGTERM, SIGHUP});
    if (signalFd < 0)
        qCWarning(common::lcApp, "no orderly end on signals: %s", std::strerror(errno));

    // The journals' library is Qt-free: its failures are logged here, under its category.
    journal::setFailureReporter(
        [](const std::string& text) { qCWarning(common::lcJournal, "%s", text.c_str()); });

    MainWindow window;
    Ui_CusMainWindow controller(&window);
    window.function = [&controller] { controller.closeEvent(); };

    std::unique_ptr<QSocketNotifier> endSignals;
    if (signalFd >= 0) {
        endSignals = std::make_unique<QSocketNotifier>(signalFd, QSocketNotifier::Read);
        QObject::connect(endSignals.get(), &QSocketNotifier::activated, &window, [&window, signalFd] {
            while (platform::takeSignal(signalFd) != 0) {
            }
            // A dialog's own event loop would hold the close back.
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            window.close();
        });
    }

    window.show();
    return app.exec();
}
