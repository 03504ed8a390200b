#include "portName.h"

#include <QRegularExpression>

namespace serial {

QString portNameFromText(const QString& text) {
    static const QRegularExpression rule(QStringLiteral("COM\\d\\d\\d|COM\\d\\d|COM\\d"));
    const QRegularExpressionMatch m = rule.match(text);
    return m.hasMatch() ? m.captured(0) : QString();
}

int comNumber(const QString& portName) {
    if (!portName.startsWith(QLatin1String("COM")) || portName.size() < 4 || portName.size() > 6)
        return 0;
    bool ok = false;
    const int n = portName.mid(3).toInt(&ok);
    for (QChar c : portName.mid(3))
        if (!c.isDigit())
            return 0;
    return ok ? n : 0;
}

} // namespace serial
