#pragma once
#include <QString>

namespace serial {

// The port name in a list text: the first match of COM\d\d\d|COM\d\d|COM\d, searched from the
// start ("... (COM12)" -> "COM12", "COM1234" -> "COM123"); empty when there is none.
QString portNameFromText(const QString& text);

// The number of a port name "COMn"; 0 when the text is not such a name.
int comNumber(const QString& portName);

} // namespace serial
