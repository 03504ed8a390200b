// The "SM COM Tool" tab: Connect, Start test, End test, the sample fields and the two
// conversion rows.
#include "display.h"
#include "variantText.h"
#include "threadMcu.h"
#include "threadSourceMeter.h"

void Ui_CusMainWindow::sm_ComPortOpen() {
    sm_DataDisplay({});
    const QString text = comboBox_SmPortSelection->currentText();
    if (text.isEmpty()) {
        sm_LogDispaly(QStringLiteral("Port open failed!"));
        return;
    }
    thread_SmComToolHandle->openComPort(text);
}

void Ui_CusMainWindow::sm_StartTest() {
    thread_SmComToolHandle->startTest(comboBox_SmTestcase->currentIndex());
}

void Ui_CusMainWindow::sm_EndTest() {
    thread_SmComToolHandle->endTest(1);
    thread_McuComToolHandle->closeComPort();
}

void Ui_CusMainWindow::sm_DataDisplay(const QVariantList& list) {
    QLineEdit* const fields[3] = {lineEdit_SmCounter, lineEdit_SmCellVoltage, lineEdit_SmCellCurrent};
    for (int i = 0; i < 3; ++i)
        fields[i]->setText(i < list.size() ? common::textForm(list.at(i)) : QString());
}

void Ui_CusMainWindow::sm_ParamFileLoad() {
    chooseInto(lineEdit_SmBatParamFile);
}

void Ui_CusMainWindow::sm_ParamFileConversion() {
    const QString path = lineEdit_SmBatParamFile->text();
    if (!path.contains(QLatin1String(".xlsx"))) {
        sm_LogDispaly(QStringLiteral("Wrong file type!"));
        return;
    }
    thread_SmComToolHandle->paramFileConversion(path);
}

void Ui_CusMainWindow::sm_RunFileLoad() {
    chooseInto(lineEdit_SmBatRunFile);
}

void Ui_CusMainWindow::sm_RunFileConversion() {
    const QString path = lineEdit_SmBatRunFile->text();
    if (!path.contains(QLatin1String(".xlsx"))) {
        sm_LogDispaly(QStringLiteral("Wrong file type!"));
        return;
    }
    thread_SmComToolHandle->runFileConversion(path);
}
