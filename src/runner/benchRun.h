#pragma once
// BenchRun: one test on the bench without a window. It recovers what an earlier run left in
// the folder (as the program does at its start), opens the MCU link and the source-measure
// unit through the very workers the window uses (so the same journals and workbooks appear,
// named and placed the same way), runs a built-in case or a plan, shows its progress, and at
// every end (the test's end, a failure, an end signal, a lost instrument) switches the output
// off, has both logs placed and hands them to the verdict.
//
// It follows the workers by their typed events (sourcemeter::SmEvent, mcu::McuEvent) and
// their data lists, never by a status text: the identity, the steps, the end with its cause
// and the files each worker placed all come with the events.
//
// Thread: the main thread's event loop (QCoreApplication); the workers run their own threads
// and reach this object through queued signals. The end is a blocking sequence in the main
// thread: the workers' saves must be done, and the events they raised taken in, before the
// verdict reads the files.
#include "mcuEvent.h"
#include "outputGuard.h"
#include "progress.h"
#include "runEnd.h"
#include "runOptions.h"
#include "smEvent.h"
#include "testPlan.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    void onSmuEvent(const sourcemeter::SmEvent& event);
    void onMcuEvent(const mcu::McuEvent& event);
    void onSmuData(const QVariantList& data);
    void onMcuData(const QVariantList& data);
    void onStep(const sourcemeter::StepStart& step);
    // A log that could not be saved: the disk's failure, and where its rows are kept.
    void diskFailed(const std::string& log, const std::string& cause, std::size_t rowsKept,
                    const std::string& journal);
    void onSignal();
    void tick();
    void showProgress(bool force);
    // The end sequence.
    void finish();
    // The events of the workers' finished saves, taken in now (the end sequence).
    void takeEndEvents();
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
    std::string smuCom_, smuDevice_, mcuCom_, mcuDevice_, identity_;
    bool mcuUp_ = false;
    std::optional<McuFigures> mcuFigures_;
    ProgressPace pace_;
    bool lineShown_ = false; // a terminal progress line waits to be overwritten
    // On the steps' clock: the test's start (its first step's, once begun), the step's start.
    double testStart_ = 0, stepStart_ = 0, realStart_ = 0;
    int step_ = 0; // the running step's number in the test, from the worker's step events
    std::string stepDescription_;
    std::optional<double> vcell_mV_, icell_mA_; // the latest SMU sample
    // The step count of each SMU sample, in order: the BDF file's Step Count.
    std::vector<std::int64_t> sampleSteps_;
    std::vector<std::string> smLogs_, mcuLogs_; // the placed workbooks, first parts, in order
    std::string startIso_;
};

} // namespace runner
