// The two log conversions: operations of the source-meter worker class that run to their
// end in the calling (GUI) thread and share only signalComLog with the worker.
#include "conversion.h"
#include "logging.h"
#include "threadSourceMeter.h"

namespace {
// The cause behind a failed conversion's status text goes to the log, with the input file.
conversion::CauseLog logCause(const char* conversionName, const QString& fileName) {
    return [conversionName, fileName](const std::string& cause) {
        qCWarning(common::lcConversion, "%s of %s failed: %s", conversionName,
                  qUtf8Printable(fileName), cause.c_str());
    };
}
} // namespace

void Thread_SmComToolHandle::paramFileConversion(const QString& fileName) {
    conversion::paramFileConversion(
        fileName.toStdString(),
        [this](const std::string& text) { emit signalComLog(QString::fromStdString(text)); }, ".",
        logCause("the circuit parameter conversion", fileName));
}

void Thread_SmComToolHandle::runFileConversion(const QString& fileName) {
    conversion::runFileConversion(
        fileName.toStdString(),
        [this](const std::string& text) { emit signalComLog(QString::fromStdString(text)); }, ".",
        logCause("the run file conversion", fileName));
}
