#pragma once
// The "Accuracy" view: the gauge accuracy report's figures for the logs the viewer shows,
// made when the view opens and again on "Run again" (a followed test has grown by then).
// GUI thread only.
#include "accuracyRun.h"

#include <QDialog>
#include <functional>

class QPlainTextEdit;

namespace viewer {

class AccuracyDialog : public QDialog {
    Q_OBJECT
public:
    // run: makes the report on the logs shown at the time of the call.
    AccuracyDialog(std::function<AccuracyOutcome()> run, QWidget* parent = nullptr);
    // Makes the report now and shows its text; returns the outcome.
    AccuracyOutcome runNow();
    QString text() const;

private:
    std::function<AccuracyOutcome()> run_;
    QPlainTextEdit* text_;
};

} // namespace viewer
