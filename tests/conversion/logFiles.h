#pragma once
// Log workbooks for the conversion tests, written as the program's logs lay them out.
#include "recordBuilder.h"
#include "workbook.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cmath>
#include <string>

namespace convtest {

// An SmData log: "Time stamp", "VCELL(mV)", "ICELL(mA)"; readings rounded to one decimal.
inline void writeSmDataLog(const std::string& path, const conversion::LogReadings& log) {
    workbook::Workbook book;
    book.setText(1, 1, "Time stamp");
    book.setText(1, 2, "VCELL(mV)");
    book.setText(1, 3, "ICELL(mA)");
    for (std::size_t k = 0; k < log.vcell_mV.size(); ++k) {
        const int row = int(k) + 2;
        book.setInteger(row, 1, std::int64_t(k));
        book.setDouble(row, 2, log.vcell_mV[k]);
        book.setDouble(row, 3, log.icell_mA[k]);
    }
    book.save(path);
}

// An McuData log's first four columns: "TimeStamp", "Counter", "VCELL(mV)", "ICELL(mA)",
// whole numbers; the counter runs 100, 101, ...
inline void writeMcuDataLog(const std::string& path, const conversion::LogReadings& log) {
    workbook::Workbook book;
    book.setText(1, 1, "TimeStamp");
    book.setText(1, 2, "Counter");
    book.setText(1, 3, "VCELL(mV)");
    book.setText(1, 4, "ICELL(mA)");
    for (std::size_t k = 0; k < log.vcell_mV.size(); ++k) {
        const int row = int(k) + 2;
        book.setInteger(row, 1, std::int64_t(k));
        book.setInteger(row, 2, std::int64_t(100 + k));
        book.setInteger(row, 3, std::int64_t(std::llround(log.vcell_mV[k])));
        book.setInteger(row, 4, std::int64_t(std::llround(log.icell_mA[k])));
    }
    book.save(path);
}

// The readings as an SmData log stores them: one decimal.
inline conversion::LogReadings tenths(conversion::LogReadings log) {
    for (double& v : log.vcell_mV)
        v = std::round(v * 10) / 10;
    for (double& i : log.icell_mA)
        i = std::round(i * 10) / 10;
    return log;
}

inline QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// The outputs with the given suffix, e.g. "-BatRunFile.txt", whose names begin with a stamp.
inline QStringList outputsIn(const QString& dir, const QString& suffix) {
    const QRegularExpression stamped("^\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d" +
                                     QRegularExpression::escape(suffix) + "$");
    QStringList out;
    for (const QString& name : filesIn(dir))
        if (stamped.match(name).hasMatch())
            out << name;
    return out;
}

inline std::string readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

} // namespace convtest
