#pragma once
// BenchRun: one test on the bench without a window. It recovers what an earlier run left in
// the folder (as the program does at its start), opens the MCU link and the source-measure
// unit through the very workers the window uses (so the same journals and workbooks appear,
// named and placed the same way), runs a built-in case or a plan, shows its progress, and at
// every end (the test's end, a failure, an end signal, a lost instrument) switches the output
// off, has both logs placed and hands them to the verdict.
//
// Thread: the main thread's event loop (QCoreApplication); the workers run their own threads
// and reach this object through queued signals. The end is a blocking sequence in the main
// thread: the workers' saves must be done before the verdict reads the files.
#include "outputGuard.h"
#include "progress.h"
#include "runEnd.h"
#include "runOptions.h"
#include "stepFollower.h"
#include "testPlan.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <set>
#include <string>

class QSocketNotifier;
class Thread_McuComToolHandle;
class Thread_SmComToolHandle;

namespace common {
class Clock;
}

namespace runner {

class BenchRun : public QObject {
    Q_OBJECT
public:
    // `plan`: the plan to run (RunPlan), or the shipped plan of the case (RunCase, for the
    // number of steps only; may be empty). `signalFd`: platform::installSignalPipe's, or -1.
    BenchRun(RunOptions options, sourcemeter::TestPlan plan, std::string planName, int signalFd,
             QObject* parent = nullptr);
    ~BenchRun() override;

    // Starts the run from the event loop; done() carries the exit status.
    void start();

signals:
    void done(int exitStatus);

private:
    enum class Phase { Opening, Running, Ending, Done };

    void say(const std::string& line);        // stdout, one line (the progress line cleared first)
    void complain(const std::string& line);   // stderr
    void openMcu();
    void openSmu();
    void startTest();
    void onSmuLog(const QString& text);
    void onMcuLog(const QString& text);
    void onMcuData(const QVariantList& data);
    void onSignal();
    void tick();
    void showProgress(bool force);
    // The end sequence; `why` for the log.
    void finish();
    void judgeAndExit();
    double now() const;

    RunOptions options_;
    sourcemeter::TestPlan plan_;
    std::string planName_;
    int signalFd_;
    Phase phase_ = Phase::Opening;
    EndFacts facts_;
    bool endedByUs_ = false;

    std::shared_ptr<common::Clock> clock_;
    std::shared_ptr<OutputGuard> guard_ = std::make_shared<OutputGuard>();
    std::unique_ptr<Thread_McuComToolHandle> mcu_;
    std::unique_ptr<Thread_SmComToolHandle> smu_;
    std::unique_ptr<QSocketNotifier> signals_;
    QTimer ticker_;
    std::set<std::string> before_;
    std::unique_ptr<StepFollower> follower_;
    std::string smuCom_, smuDevice_, mcuCom_, mcuDevice_, identity_;
    bool mcuUp_ = false;
    std::optional<McuFigures> mcuFigures_;
    ProgressPace pace_;
    bool lineShown_ = false; // a terminal progress line waits to be overwritten
    double testStart_ = 0, stepStart_ = 0, realStart_ = 0;
    int shownStep_ = 0;
    std::string startIso_;
};

} // namespace runner
