#pragma once
// The "Accuracy" view: the gauge accuracy report's figures and plot for the logs the viewer
// shows, or why there is none. The report is made in the report thread (accuracyJob.h) when
// the view opens and again on "Run again" (a followed test has grown by then); the window
// keeps answering meanwhile. A request while a report is being made is kept (one, however
// many come) and made when that one ends, on the logs shown then. Closing the view leaves a
// running report to end; destroying it waits for the report to stop. GUI thread only.
#include "accuracyJob.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPlainTextEdit;

namespace viewer {

class ImageView;

class AccuracyDialog : public QDialog {
    Q_OBJECT
public:
    // prepare: called in the GUI thread as each report starts; returns its work, on copies of
    // the logs shown at that time.
    explicit AccuracyDialog(std::function<AccuracyJob::Work()> prepare, QWidget* parent = nullptr);
    ~AccuracyDialog() override;

    // Makes the report: now, or after the one being made.
    void request();
    bool busy() const { return job_->running(); }
    // What is shown: the last report's text, its plot (null when there is none).
    QString text() const;
    QImage plot() const;
    bool made() const { return made_; }

signals:
    // A report's outcome is shown.
    void reportShown();

private:
    void start();
    void display(const AccuracyOutcome& outcome);
    void updateState();

    std::function<AccuracyJob::Work()> prepare_;
    AccuracyJob* job_;
    bool again_ = false; // a request came while the job ran
    bool made_ = false;
    QLabel* state_;
    QPlainTextEdit* text_;
    ImageView* plot_;
};

} // namespace viewer
