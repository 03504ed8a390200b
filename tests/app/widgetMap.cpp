// Prints where the window's controls lie, in window coordinates, one "name x y" line each
// (their centres), so a test can click the real program's window under Xvfb. Built from the
// same layout class as the program's window and run on the same display.
#include "display.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <cstdio>

namespace {
void print(const char* name, QWidget* window, QWidget* w, QPoint at) {
    const QPoint p = w->mapTo(window, at);
    std::printf("%s %d %d\n", name, p.x(), p.y());
}
void centre(const char* name, QWidget* window, QWidget* w) {
    print(name, window, w, w->rect().center());
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MainWindow window;
    Ui_mainWindow ui;
    ui.setupUi(&window);
    window.show();
    QApplication::processEvents();
    QTabBar* tabs = ui.tabWidget_SmBat->tabBar();
    print("tab_Mcu", &window, tabs, tabs->tabRect(0).center());
    print("tab_Sm", &window, tabs, tabs->tabRect(1).center());
    centre("comboBox_McuPortSelection", &window, ui.comboBox_McuPortSelection);
    centre("pushButton_McuUartOpen", &window, ui.pushButton_McuUartOpen);
    centre("pushButton_McuUartClose", &window, ui.pushButton_McuUartClose);
    ui.tabWidget_SmBat->setCurrentIndex(1);
    QApplication::processEvents();
    centre("comboBox_SmPortSelection", &window, ui.comboBox_SmPortSelection);
    centre("pushButton_SmUartOpen", &window, ui.pushButton_SmUartOpen);
    centre("comboBox_SmTestcase", &window, ui.comboBox_SmTestcase);
    centre("pushButton_SmStartTest", &window, ui.pushButton_SmStartTest);
    centre("pushButton_SmEndTest", &window, ui.pushButton_SmEndTest);
    std::fflush(stdout);
    return 0;
}
