#include "display.h"

#include "logging.h"
#include "portLister.h"
#include "portRecord.h"
#include "recoveryRunner.h"
#include "threadMcu.h"
#include "threadSourceMeter.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QTextBlock>
#include <QScrollBar>
#include <QTextCursor>

using namespace serial;

MainWindow::MainWindow() : QMainWindow(nullptr) {}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (function)
        function();
    event->accept();
}

QStringList chooseWorkbookFiles(QWidget* parent) {
    return QFileDialog::getOpenFileNames(parent, QStringLiteral("Select File"), QDir::currentPath(),
                                         QStringLiteral("Excel Files(*.xlsx)"));
}

namespace {

Ui_CusMainWindow::Environment withDefaults(Ui_CusMainWindow::Environment e) {
    if (!e.mcuPortLister)
        e.mcuPortLister = std::make_shared<SystemPortLister>();
    if (!e.smPortLister)
        e.smPortLister = std::make_shared<SystemPortLister>();
    if (!e.chooseFiles)
        e.chooseFiles = chooseWorkbookFiles;
    return e;
}

} // namespace

Ui_CusMainWindow::Ui_CusMainWindow(MainWindow* window) : Ui_CusMainWindow(window, Environment{}) {}

Ui_CusMainWindow::Ui_CusMainWindow(MainWindow* window, Environment environment)
    : window_(window), environment_(withDefaults(std::move(environment))) {
    setupUi(window);
    displayInit();

    thread_McuComToolHandle = std::make_unique<Thread_McuComToolHandle>(environment_.mcuPortLister);
    Thread_McuComToolHandle* mcu = thread_McuComToolHandle.get();
    // The window is the context of every connection, so notifications raised in a worker
    // thread are queued to the GUI thread and those raised in the GUI thread run at once.
    QObject::connect(mcu, &Thread_McuComToolHandle::signalComData, window,
                     [this](const QVariantList& list) { mcu_DataDisplay(list); });
    QObject::connect(mcu, &Thread_McuComToolHandle::signalComPort, window,
                     [this](const QString& text) { mcu_PortDispaly(text); });
    QObject::connect(mcu, &Thread_McuComToolHandle::signalComLog, window,
                     [this](const QString& text) { mcu_LogDispaly(text); });
    // The fallback folder's notice comes after the status text shown (which keeps its words).
    QObject::connect(mcu, &Thread_McuComToolHandle::signalFolderNotice, window, [this](const QString& text) {
        const QString shown = lineEdit_McuStatus->text();
        mcu_LogDispaly(shown.isEmpty() ? text : shown + QLatin1Char(' ') + text);
    });
    mcu->start();

    thread_SmComToolHandle = std::make_unique<Thread_SmComToolHandle>(environment_.smPortLister);
    Thread_SmComToolHandle* sm = thread_SmComToolHandle.get();
    QObject::connect(sm, &Thread_SmComToolHandle::signalComLog, window,
                     [this](const QString& text) { sm_LogDispaly(text); });
    QObject::connect(sm, &Thread_SmComToolHandle::signalComPort, window,
                     [this](const QString& text) { sm_PortDispaly(text); });
    QObject::connect(sm, &Thread_SmComToolHandle::signalComData, window,
                     [this](const QVariantList& list) { sm_DataDisplay(list); });
    QObject::connect(sm, &Thread_SmComToolHandle::signalFolderNotice, window,
                     [this](const QString& text) { sm_LogDispaly(text); });
    // Every end of a test closes the MCU link, so both logs of one test end together.
    QObject::connect(sm, &Thread_SmComToolHandle::signalTestDone, mcu, [mcu](int) { mcu->closeComPort(); });
    sm->start();

    // Journals left by a program that did not end in order become workbooks again; the
    // status displays say so.
    journalRecovery = std::make_unique<app::RecoveryRunner>(std::string());
    QObject::connect(journalRecovery.get(), &app::RecoveryRunner::recovered, window,
                     [this](bool smData, const QString& text) {
                         if (smData)
                             sm_LogDispaly(text);
                         else
                             mcu_LogDispaly(text);
                     });
    journalRecovery->start();
}

Ui_CusMainWindow::~Ui_CusMainWindow() {
    if (journalRecovery)
        journalRecovery->stopAndWait();
    // The worker loops never end on their own; at program end stop both before their
    // objects go. Each wait in a loop is interruptible, so this takes milliseconds.
    if (thread_SmComToolHandle)
        thread_SmComToolHandle->stopAndWait();
    if (thread_McuComToolHandle)
        thread_McuComToolHandle->stopAndWait();
}

void Ui_CusMainWindow::displayInit() {
    comboBox_McuBaudRate->clear();
    comboBox_McuPortSelection->clear();
    comboBox_McuBaudRate->addItem(QStringLiteral("115200"));

    auto wire = [this](QPushButton* button, void (Ui_CusMainWindow::*handler)()) {
        QObject::connect(button, &QPushButton::clicked, window_, [this, handler] { (this->*handler)(); });
    };
    wire(pushButton_McuUartOpen, &Ui_CusMainWindow::mcu_ComPortOpen);
    wire(pushButton_McuUartClose, &Ui_CusMainWindow::mcu_ComPortClose);
    wire(pushButton_McuFileLoad, &Ui_CusMainWindow::mcu_FileLoad);
    wire(pushButton_McuStartTx, &Ui_CusMainWindow::mcu_StartTransmitMcuData);

    wire(pushButton_SmParamFileLoad, &Ui_CusMainWindow::sm_ParamFileLoad);
    wire(pushButton_SmRunFileload, &Ui_CusMainWindow::sm_RunFileLoad);
    wire(pushButton_SmParamFileConverson, &Ui_CusMainWindow::sm_ParamFileConversion);
    wire(pushButton_SmRunFileConverson, &Ui_CusMainWindow::sm_RunFileConversion);
    wire(pushButton_SmUartOpen, &Ui_CusMainWindow::sm_ComPortOpen);
    wire(pushButton_SmStartTest, &Ui_CusMainWindow::sm_StartTest);
    wire(pushButton_SmEndTest, &Ui_CusMainWindow::sm_EndTest);
}

void Ui_CusMainWindow::closeEvent() {
    thread_SmComToolHandle->endTest();
    thread_SmComToolHandle->excelSave();
    thread_McuComToolHandle->closeComPort();
    // Rows that neither the working folder nor the fallback folder took are lost with the
    // program: the window says so before it closes (the close goes on).
    thread_SmComToolHandle->waitForSaves();
    thread_McuComToolHandle->waitForSaves();
    const std::size_t sm = thread_SmComToolHandle->unsavedRows();
    const std::size_t mcu = thread_McuComToolHandle->unsavedRows();
    if (sm + mcu > 0)
        sm_LogDispaly(QStringLiteral("No folder can be written: %1 McuData and %2 SmData rows are lost when the "
                                     "program ends")
                          .arg(mcu)
                          .arg(sm));
}

void Ui_CusMainWindow::mcu_LogDispaly(const QString& text) {
    lineEdit_McuStatus->setText(text);
    // When each text was shown, for a field report or a test (QT_LOGGING_RULES="varnholt.app.debug=true").
    qCDebug(common::lcApp, "MCU status: %s", qUtf8Printable(text));
}

void Ui_CusMainWindow::sm_LogDispaly(const QString& text) {
    // Texts come from an instrument and from files: shown as plain text, one paragraph each.
    QString line = text.trimmed();
    line.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    line.replace(QLatin1Char('\n'), QChar::LineSeparator);
    line.replace(QLatin1Char('\r'), QChar::LineSeparator);
    QTextCursor cursor(textBrowser_SmStatus->document());
    cursor.movePosition(QTextCursor::End);
    if (!textBrowser_SmStatus->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line);
    textBrowser_SmStatus->verticalScrollBar()->setValue(textBrowser_SmStatus->verticalScrollBar()->maximum());
}

void Ui_CusMainWindow::mcu_PortDispaly(const QString& text) {
    if (text == QLatin1String(serial::noPortText)) {
        comboBox_McuPortSelection->clear();
    } else {
        comboBox_McuPortSelection->addItem(text);
        // The moment a port can be chosen, for a test driving the window.
        qCDebug(common::lcApp, "MCU port listed: %s", qUtf8Printable(text));
    }
}

void Ui_CusMainWindow::sm_PortDispaly(const QString& text) {
    if (text == QLatin1String(serial::noPortText)) {
        comboBox_SmPortSelection->clear();
    } else {
        comboBox_SmPortSelection->addItem(text);
        qCDebug(common::lcApp, "SM port listed: %s", qUtf8Printable(text));
    }
}

void Ui_CusMainWindow::chooseInto(QLineEdit* field) {
    const QStringList files = environment_.chooseFiles(window_);
    if (files.size() == 1)
        field->setText(files.front());
}
