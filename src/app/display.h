#pragma once
// The window and its controller: MainWindow is the top-level window with its close hook;
// Ui_CusMainWindow builds the layout onto it, wires both tabs to the two workers and shows
// what the workers report. Everything here runs in the GUI thread.
#include "ui_window.h"

#include <QMainWindow>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

class QCloseEvent;
class QLineEdit;
namespace serial {
class PortLister;
}
class Thread_McuComToolHandle;
class Thread_SmComToolHandle;
namespace app {
class RecoveryRunner;
}

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    // The close hook, run by every close of the window before the close is accepted.
    std::function<void()> function;

protected:
    void closeEvent(QCloseEvent* event) override;
};

class Ui_CusMainWindow : public Ui_mainWindow {
public:
    // What the controller reaches outside the window: the port listers of the two workers
    // and the workbook chooser. The program uses the defaults; tests inject their own.
    struct Environment {
        std::shared_ptr<serial::PortLister> mcuPortLister;
        std::shared_ptr<serial::PortLister> smPortLister;
        // Returns the files the operator selected (empty when cancelled).
        std::function<QStringList(QWidget* parent)> chooseFiles;
    };

    explicit Ui_CusMainWindow(MainWindow* window);
    Ui_CusMainWindow(MainWindow* window, Environment environment);
    ~Ui_CusMainWindow();
    Ui_CusMainWindow(const Ui_CusMainWindow&) = delete;
    Ui_CusMainWindow& operator=(const Ui_CusMainWindow&) = delete;

    void displayInit();
    void closeEvent();
    void sm_LogDispaly(const QString& text);
    void mcu_LogDispaly(const QString& text);
    void sm_ComPortOpen();
    void mcu_ComPortOpen();
    void mcu_ComPortClose();
    void sm_PortDispaly(const QString& text);
    void mcu_PortDispaly(const QString& text);
    void sm_StartTest();
    void sm_EndTest();
    void mcu_DataDisplay(const QVariantList& list);
    void sm_DataDisplay(const QVariantList& list);
    void mcu_FileLoad();
    void mcu_StartTransmitMcuData();
    void sm_ParamFileLoad();
    void sm_ParamFileConversion();
    void sm_RunFileLoad();
    void sm_RunFileConversion();

    std::unique_ptr<Thread_McuComToolHandle> thread_McuComToolHandle;
    std::unique_ptr<Thread_SmComToolHandle> thread_SmComToolHandle;
    // The start-up recovery of leftover journals (recoveryRunner.h); ends with its work.
    std::unique_ptr<app::RecoveryRunner> journalRecovery;

private:
    // The 32 MCU value fields, in the order of the MCU data list.
    QLineEdit* mcuValueField(int index) const;
    // Opens the workbook chooser; a selection of exactly one file replaces the field's text.
    void chooseInto(QLineEdit* field);

    MainWindow* window_;
    Environment environment_;
};

// The workbook chooser: an open-files dialog titled "Select File", starting in the working
// directory, filtered to "Excel Files(*.xlsx)".
QStringList chooseWorkbookFiles(QWidget* parent);
