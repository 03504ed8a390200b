// The two log conversions: operations of the source-meter worker class that run to their
// end in the calling (GUI) thread and share only signalComLog with the worker.
#include "conversion.h"
#include "threadSourceMeter.h"

void Thread_SmComToolHandle::paramFileConversion(const QString& fileName) {
    conversion::paramFileConversion(fileName.toStdString(), [this](const std::string& text) {
        emit signalComLog(QString::fromStdString(text));
    });
}

void Thread_SmComToolHandle::runFileConversion(const QString& fileName) {
    conversion::runFileConversion(fileName.toStdString(), [this](const std::string& text) {
        emit signalComLog(QString::fromStdString(text));
    });
}
