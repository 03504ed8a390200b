#pragma once
// The viewer's window: the plot, the test's progress (the folder's tests, test case, running
// step with its set values and end rule, the step's and the test's elapsed time, the samples
// so far, the test's true state), check boxes to show or hide each series and to lock each
// value axis, and buttons to fit the whole record, export a PNG or a CSV of what is shown, show
// the step table and open finished workbooks. It follows a folder's journals
// (journalFollower.h) or shows logs opened from workbooks (workbookLogs.h). GUI thread only.
#include "accuracyJob.h"
#include "errorTrack.h"
#include "followerHold.h"
#include "recording.h"
#include "redrawPace.h"
#include "testState.h"

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QTimer;

namespace viewer {

class AccuracyDialog;
class ChartCursor;
class ChartPanel;
class ComparePanel;
class CursorReadout;
class ErrorPanel;
class StepTableDialog;
class JournalFollower;

class ViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    // mcuFramePeriod_s: the time between two McuData frames of a workbook without a time
    // record, which has no clock (1 s when not given).
    explicit ViewerWindow(std::optional<double> mcuFramePeriod_s = {}, QWidget* parent = nullptr);
    ~ViewerWindow() override;

    // Follows the journals in `folder` from now on.
    void followFolder(const QString& folder);
    // Shows the logs of these workbooks instead; false with the cause in *error.
    bool openWorkbooks(const QStringList& paths, QString* error);

    // Reads what the journals gained and redraws (the timer does this on its own; tests call
    // it to run a step without waiting).
    void pollNow();
    // Reads what the journals gained as the timer does: rows are drawn at once when a redraw
    // interval has passed since the last redraw, else when it will have (redrawWait_ms()).
    void readNow();
    // How long after the last poll the rows waiting are drawn (ms); -1 when none waits.
    int redrawWait_ms() const;

    // Opens the "Accuracy" view and asks it for the gauge accuracy report on the logs shown
    // (made in the report thread; the view shows it when it is done).
    AccuracyDialog* showAccuracy();

    // The clock the age of the newest row is measured on (both clocks and this boot's id by
    // default); tests give one that runs in accelerated time.
    using Clock = std::function<ClockReading()>;
    void setClock(Clock clock);
    // The followed folder's tests, oldest first (the followed one last): shows one of them.
    void showTest(int index);

    // The exports, as their buttons make them after the file dialog: the path written (".png"
    // or ".csv" added to a name without it), or "" with the cause shown in red until the next
    // export succeeds.
    QString exportPngTo(const QString& path);
    QString exportCsvTo(const QString& path);
    // Reads these logs (an SmData and/or a McuData log, workbooks or journals) in the compare
    // thread and draws them over the record shown (comparePanel.h); false while a read runs.
    bool compareWith(const QStringList& paths);
    ComparePanel* comparePanel() const { return compare_; }
    // Opens the "Steps" view with the shown test's step table.
    StepTableDialog* showSteps();

    ChartPanel* chartPanel() const { return chart_; }
    ChartCursor* chartCursor() const { return cursor_; }
    ErrorPanel* errorPanel() const { return errorPanel_; }
    CursorReadout* cursorReadout() const { return readout_; }
    const ErrorTrack& errorTrack() const { return errors_; }
    const Recording& recording() const { return recording_; }

private:
    void poll(bool rescan);
    void redraw();
    // Draws the rows waiting now or sets the timer for when they are due.
    void paceRedraw();
    // The steady time the redraws are paced on (the clock's boot time, else its wall time), ms.
    double paceNow_ms() const;
    // The whole record in the chart, and the step table of what is shown now.
    void fitAll();
    void updateProgress();
    void updateTestList(const TestStatus& shown);
    void exportPng();
    void exportCsv();
    void exportDone(const QString& path, const QString& why);
    void chooseWorkbooks();
    void chooseCompare();
    // The report on the logs shown now: the workbooks' paths, or the followed journals'
    // contents, which the report thread copies while followerHold_ keeps the follower still.
    AccuracyJob::Work accuracyWork();
    // The live error takes what the shown test's journals gained.
    void updateErrors();

    Recording recording_;
    Clock clock_;
    std::optional<double> mcuFramePeriod_s_;
    QStringList workbooks_; // the workbooks shown, when not following
    std::vector<Source> workbookKinds_; // the kind of each of workbooks_, by its headings
    std::unique_ptr<JournalFollower> follower_;
    FollowerHold followerHold_;
    ChartPanel* chart_;
    ComparePanel* compare_;
    ErrorTrack errors_;
    ErrorPanel* errorPanel_;
    ChartCursor* cursor_;
    CursorReadout* readout_;
    QTimer* pollTimer_;
    QFileSystemWatcher* watcher_;
    bool rescanDue_ = true;
    int pollsSinceRescan_ = 0;
    RedrawPace pace_;
    QTimer* redrawTimer_;
    QString problem_;       // of the last workbook opened
    QString exportProblem_; // of the last export, until one succeeds
    AccuracyDialog* accuracy_ = nullptr;
    StepTableDialog* steps_ = nullptr;

    QLabel* source_;
    QLabel* testCase_;
    QLabel* step_;
    QLabel* stepTime_;
    QLabel* testTime_;
    QLabel* samples_;
    QLabel* frames_;
    QLabel* state_;
    QLabel* problems_;
    QComboBox* tests_;
};

} // namespace viewer
