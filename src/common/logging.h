#pragma once
// The logging categories, one per subsystem, named varnholt.<subsystem>. Where a failure is
// caught and turned into one of the window's fixed status texts, its cause is logged first
// under the subsystem's category, with what was being done and on which file or port; Qt
// writes it to stderr ("varnholt.mcu: opening COM300 failed: ..."). Debug messages are off
// by default; Qt's own QT_LOGGING_RULES can change that ("varnholt.*.debug=true").
//
// The Qt-free libraries (workbook, the conversion and MCU cores, the source-meter core) do not
// log: they throw or return the cause, and the Qt-facing code that catches it logs it here.
#include <QLoggingCategory>

namespace common {

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcSerial)
Q_DECLARE_LOGGING_CATEGORY(lcMcu)
Q_DECLARE_LOGGING_CATEGORY(lcSourcemeter)
Q_DECLARE_LOGGING_CATEGORY(lcVisa)
Q_DECLARE_LOGGING_CATEGORY(lcConversion)
Q_DECLARE_LOGGING_CATEGORY(lcWorkbook)
Q_DECLARE_LOGGING_CATEGORY(lcJournal)
Q_DECLARE_LOGGING_CATEGORY(lcViewer)
Q_DECLARE_LOGGING_CATEGORY(lcReport)

} // namespace common
