// The "MCU COM Tool" tab: Connect, Disconnect, the value fields and the run-file row.
#include "display.h"
#include "numbertext.h"
#include "threadMcu.h"

QLineEdit* Ui_CusMainWindow::mcuValueField(int index) const {
    QLineEdit* const fields[32] = {
        lineEdit_McuCounter,          lineEdit_McuCellVoltage,    lineEdit_McuCellCurrent,
        lineEdit_McuCellAvgVoltage,   lineEdit_McuCellAvgCurrent, lineEdit_McuTemp,
        lineEdit_McuNomSoc,           lineEdit_McuCusSoc,         lineEdit_McuSmoothSoc,
        lineEdit_McuSOH,              lineEdit_McuNomFullCap,     lineEdit_McuCusFullCap,
        lineEdit_McuNomRemCap,        lineEdit_McuCusRemCap,      lineEdit_McuRawNormFullCap,
        lineEdit_McuCaliOcv,          lineEdit_McuAbsEmptySOC,    lineEdit_McuAbsFullSOC,
        lineEdit_McuEmptyMatrixCount, lineEdit_McuFullMatrixCount, lineEdit_McuDeltaCap,
        lineEdit_McuDeltaSoc,         lineEdit_McuCaliSOC,        lineEdit_McuCycles,
        lineEdit_McuFlags,            lineEdit_McuSystemSate,     lineEdit_McuBatteryState,
        lineEdit_McuCD1,              lineEdit_McuCD2,            lineEdit_McuCD3,
        lineEdit_McuCD4,              lineEdit_McuCD5,
    };
    return fields[index];
}

void Ui_CusMainWindow::mcu_ComPortOpen() {
    mcu_DataDisplay({});
    const QString text = comboBox_McuPortSelection->currentText();
    if (text.isEmpty()) {
        lineEdit_McuStatus->setText(QStringLiteral("Port open failed!"));
        return;
    }
    thread_McuComToolHandle->openComPort(text);
}

void Ui_CusMainWindow::mcu_ComPortClose() {
    if (comboBox_McuPortSelection->currentText().isEmpty()) {
        lineEdit_McuStatus->setText(QStringLiteral("No port is available!"));
        return;
    }
    thread_McuComToolHandle->closeComPort();
}

void Ui_CusMainWindow::mcu_DataDisplay(const QVariantList& list) {
    // A list shorter than 32 never comes from the link; its missing values show empty.
    for (int i = 0; i < 32; ++i)
        mcuValueField(i)->setText(i < list.size() ? numbertext::textForm(list.at(i)) : QString());
}

void Ui_CusMainWindow::mcu_FileLoad() {
    chooseInto(lineEdit_McuBatRunFile);
}

void Ui_CusMainWindow::mcu_StartTransmitMcuData() {
    const QString path = lineEdit_McuBatRunFile->text();
    if (!path.contains(QLatin1String(".xlsx"))) {
        lineEdit_McuStatus->setText(QStringLiteral("Wrong file type!"));
        return;
    }
    thread_McuComToolHandle->startTransmitMcuData(path);
}
