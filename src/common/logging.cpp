#include "logging.h"

namespace common {

Q_LOGGING_CATEGORY(lcApp, "varnholt.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSerial, "varnholt.serial", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMcu, "varnholt.mcu", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSourcemeter, "varnholt.sourcemeter", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVisa, "varnholt.visa", QtInfoMsg)
Q_LOGGING_CATEGORY(lcConversion, "varnholt.conversion", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWorkbook, "varnholt.workbook", QtInfoMsg)
Q_LOGGING_CATEGORY(lcJournal, "varnholt.journal", QtInfoMsg)
Q_LOGGING_CATEGORY(lcViewer, "varnholt.viewer", QtInfoMsg)
Q_LOGGING_CATEGORY(lcReport, "varnholt.report", QtInfoMsg)

} // namespace common
