#pragma once
// Reads a record to compare off the window's thread: one read at a time in the viewer's
// compare thread (a platform::JobThread, the idiom of the program's file jobs), the
// record or the cause handed back to the GUI thread by a queued signal. Created, started and
// destroyed in the GUI thread; the destructor waits for a read under way to end (reading a
// six-day SmData workbook takes about as long as opening it).
#include "compareRecord.h"
#include "jobThread.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

namespace viewer {

class CompareJob : public QObject {
    Q_OBJECT
public:
    explicit CompareJob(QObject* parent = nullptr);
    ~CompareJob() override;

    // Starts reading `paths`; false, and nothing started, while a read runs.
    bool start(const QStringList& paths, double mcuFramePeriod_s);
    bool running() const { return running_; }

signals:
    // In the GUI thread, once per read started: the record, or null with the cause.
    void finished(std::shared_ptr<const viewer::CompareRecord> record, const QString& error);
    // From the compare thread to the GUI thread (queued).
    void ended(std::shared_ptr<const viewer::CompareRecord> record, const QString& error,
               QPrivateSignal);

private:
    bool running_ = false; // GUI thread
    std::atomic<bool> gone_{false};
    platform::JobThread thread_; // last: joined before the members above go
};

} // namespace viewer

Q_DECLARE_METATYPE(std::shared_ptr<const viewer::CompareRecord>)
