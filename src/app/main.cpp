// Varnholt: bench tool for the firmware of a single-cell lithium battery fuel gauge.
#include "display.h"
#include "varnholtVersion.h"

#include <QApplication>
#include <clocale>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(varnholtVersion));
    // Qt applies the user's locale; the workbook writer prints numbers with printf, which
    // must never write a decimal comma.
    std::setlocale(LC_NUMERIC, "C");

    MainWindow window;
    Ui_CusMainWindow controller(&window);
    window.function = [&controller] { controller.closeEvent(); };
    window.show();
    return app.exec();
}
