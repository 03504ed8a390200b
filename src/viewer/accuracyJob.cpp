#include "accuracyJob.h"

#include "logging.h"
#include "reportPlot.h"

namespace viewer {
namespace {

// The plot's size as drawn; the dialog scales it to its view.
constexpr int plotWidth = 1400;
constexpr int plotHeight = 900;

} // namespace

AccuracyJob::AccuracyJob(QObject* parent)
    : QObject(parent),
      thread_([](const std::string& why) { qCWarning(common::lcViewer, "%s", why.c_str()); }) {
    qRegisterMetaType<viewer::AccuracyOutcome>();
    connect(
        this, &AccuracyJob::ended, this,
        [this](const AccuracyOutcome& outcome) {
            running_ = false;
            emit finished(outcome);
        },
        Qt::QueuedConnection);
}

AccuracyJob::~AccuracyJob() {
    stop_ = true;
    // thread_ goes first and waits for the job; its outcome, if posted, is dropped with us.
}

bool AccuracyJob::start(Work work) {
    if (running_)
        return false;
    running_ = true;
    thread_.post([this, work = std::move(work)] {
        AccuracyOutcome outcome;
        try {
            outcome = work(stop_);
        } catch (const std::exception& e) {
            // No memory for the copies or the plot: said, not lost.
            qCWarning(common::lcViewer, "the accuracy report failed: %s", e.what());
            outcome = {
                false, QStringLiteral("No accuracy report: ") + QString::fromUtf8(e.what()), {}};
        }
        if (!stop_)
            emit ended(outcome, QPrivateSignal());
    });
    return true;
}

AccuracyJob::Work AccuracyJob::reportWork(LoadedLogs logs, std::optional<double> mcuFramePeriod_s) {
    return [logs = std::move(logs), mcuFramePeriod_s](const StopFlag& stop) {
        AccuracyReport made =
            runAccuracyReport(logs, mcuFramePeriod_s, [&stop] { return stop.load(); });
        AccuracyOutcome outcome{made.made, QString::fromStdString(made.text), {}};
        if (made.result && !stop)
            outcome.plot = report::plotReport(*made.result, plotWidth, plotHeight);
        else if (!made.made && !stop)
            qCInfo(common::lcViewer, "%s", made.text.c_str());
        return outcome;
    };
}

AccuracyJob::Work AccuracyJob::testWork(JournalFollower::TestLogs test, FollowerHold& hold,
                                        std::optional<double> period) {
    LoadedLogs logs;
    if (test.sm)
        logs.smJournalName = test.smJournal;
    if (test.mcu)
        logs.mcuJournalName = test.mcuJournal;
    if (test.keptSm || test.keptMcu) {
        logs.smJournal = test.keptSm;
        logs.mcuJournal = test.keptMcu;
        return reportWork(std::move(logs), period);
    }
    std::shared_ptr<FollowerHold::Lease> lease;
    if (test.sm || test.mcu)
        lease = hold.lend();
    return [logs, test, lease, period](const StopFlag& stop) mutable {
        if (lease) {
            // Ended also when a copy fails (no memory) or is not made.
            struct EndLease {
                FollowerHold::Lease& lease;
                ~EndLease() { lease.end(); }
            } ending{*lease};
            if (stop)
                return AccuracyOutcome{false, "Stopped.", {}};
            if (test.sm)
                logs.smJournal = std::make_shared<const JournalContents>(*test.sm);
            if (test.mcu)
                logs.mcuJournal = std::make_shared<const JournalContents>(
                    mcuRowsBetween(*test.mcu, test.sm, test.mcuFrom_ms, INFINITY));
        }
        return reportWork(std::move(logs), period)(stop);
    };
}

} // namespace viewer
