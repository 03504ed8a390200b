#pragma once
// The gauge accuracy report made off the window's thread: one job at a time in the viewer's
// report thread (a platform::JobThread, the idiom the program's file jobs run in), its
// outcome handed back to the GUI thread by a queued signal. Created, started and destroyed in
// the GUI thread. The destructor asks a running job to stop and waits for it: the report
// stops at its next stage, so the wait is at most one stage (reading one log, the analysis).
#include "accuracyRun.h"
#include "followerHold.h"
#include "jobThread.h"
#include "journalFollower.h"

#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace viewer {

struct AccuracyOutcome {
    bool made = false; // false: text says why there is no report, and there is no plot
    QString text;
    QImage plot;
};

class AccuracyJob : public QObject {
    Q_OBJECT
public:
    // True once the job's owner goes: work should end soon then.
    using StopFlag = std::atomic<bool>;
    // Runs in the report thread, on inputs of its own (copies, or files).
    using Work = std::function<AccuracyOutcome(const StopFlag& stop)>;

    explicit AccuracyJob(QObject* parent = nullptr);
    ~AccuracyJob() override;

    // Starts the work; false, and nothing started, while a job runs.
    bool start(Work work);
    bool running() const { return running_; }

    // The gauge accuracy report on these logs, with its plot.
    static Work reportWork(LoadedLogs logs, std::optional<double> mcuFramePeriod_s);
    // The report on one followed test's logs: its SmData journal and the McuData rows from its
    // start on. The followed journals' contents are copied in the report thread while `hold`
    // keeps the follower still; an earlier test's kept contents are shared as they are.
    static Work testWork(JournalFollower::TestLogs test, FollowerHold& hold,
                         std::optional<double> mcuFramePeriod_s);

signals:
    // In the GUI thread, once per job started.
    void finished(const viewer::AccuracyOutcome& outcome);
    // From the report thread to the GUI thread (queued).
    void ended(const viewer::AccuracyOutcome& outcome, QPrivateSignal);

private:
    bool running_ = false; // GUI thread
    StopFlag stop_{false};
    platform::JobThread thread_; // last: joined before the members above go
};

} // namespace viewer

Q_DECLARE_METATYPE(viewer::AccuracyOutcome)
