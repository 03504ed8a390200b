// Varnholt: bench tool for the firmware of a single-cell lithium battery fuel gauge.
#include "display.h"
#include "journalWriter.h"
#include "logging.h"
#include "varnholtVersion.h"
#include "signalPipe.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(varnholtVersion));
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
