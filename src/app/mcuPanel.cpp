// The "MCU COM Tool" tab: Connect, Disconnect, the value fields and the run-file row.
#include "display.h"
#include "variantText.h"
#include "threadMcu.h"

#include <charconv>
#include <cmath>
#include <cstring>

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

namespace {

// The text form of the values an MCU frame carries, into `buffer` without allocating:
// integers, and doubles that are whole tenths (the scaled values). Exactly what
// common::textForm gives for them; false for any other value.
bool frameValueText(const QVariant& value, char (&buffer)[32], int* length) {
    long long tenths = 0;
    bool scaled = false;
    switch (value.userType()) {
    case QMetaType::Int:
        tenths = value.toInt();
        break;
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (!(std::fabs(d) < 1e9))
            return false;
        tenths = std::llround(d * 10);
        if (double(tenths) / 10.0 != d)
            return false;
        scaled = true;
        if (tenths == 0 && std::signbit(d)) {
            std::memcpy(buffer, "-0.0", 4);
            *length = 4;
            return true;
        }
        break;
    }
    default:
        return false;
    }
    char* p = buffer;
    if (scaled) {
        if (tenths < 0) {
            *p++ = '-';
            tenths = -tenths;
        }
        p = std::to_chars(p, buffer + sizeof buffer, tenths / 10).ptr;
        *p++ = '.';
        *p++ = char('0' + tenths % 10);
    } else {
        p = std::to_chars(p, buffer + sizeof buffer, tenths).ptr;
    }
    *length = int(p - buffer);
    return true;
}

void setTextIfChanged(QLineEdit* field, const QString& text) {
    if (field->text() != text)
        field->setText(text);
}

} // namespace

void Ui_CusMainWindow::mcu_DataDisplay(const QVariantList& list) {
    // At the full line rate this runs up to 200 times a second: a field's text is set only
    // when it changed, and compared without building a string.
    for (int i = 0; i < 32; ++i) {
        QLineEdit* const field = mcuValueField(i);
        // A list shorter than 32 never comes from the link; its missing values show empty.
        if (i >= list.size()) {
            if (!field->text().isEmpty())
                field->setText(QString());
            continue;
        }
        char buffer[32];
        int length = 0;
        if (frameValueText(list.at(i), buffer, &length)) {
            const QLatin1String text(buffer, length);
            if (field->text() != text)
                field->setText(QString(text));
        } else {
            setTextIfChanged(field, common::textForm(list.at(i)));
        }
    }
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
