#include "compareJob.h"

#include "logging.h"

namespace viewer {

CompareJob::CompareJob(QObject* parent)
    : QObject(parent),
      thread_([](const std::string& why) { qCWarning(common::lcViewer, "%s", why.c_str()); }) {
    qRegisterMetaType<std::shared_ptr<const viewer::CompareRecord>>();
    connect(
        this, &CompareJob::ended, this,
        [this](std::shared_ptr<const CompareRecord> record, const QString& error) {
            running_ = false;
            emit finished(std::move(record), error);
        },
        Qt::QueuedConnection);
}

CompareJob::~CompareJob() {
    gone_ = true;
}

bool CompareJob::start(const QStringList& paths, double mcuFramePeriod_s) {
    if (running_)
        return false;
    running_ = true;
    std::vector<std::string> files;
    for (const QString& p : paths)
        files.push_back(p.toStdString());
    thread_.post([this, files, mcuFramePeriod_s] {
        std::shared_ptr<const CompareRecord> record;
        QString error;
        try {
            record =
                std::make_shared<const CompareRecord>(readCompareRecord(files, mcuFramePeriod_s));
        } catch (const std::exception& e) {
            // A log that cannot be read, or no memory for it: said, not lost.
            qCWarning(common::lcViewer, "reading a record to compare failed: %s", e.what());
            error = QString::fromStdString(e.what());
        }
        if (!gone_)
            emit ended(std::move(record), error, QPrivateSignal());
    });
    return true;
}

} // namespace viewer
