#pragma once
// The "Compare" bar under the plot: a second finished record, read in the compare thread
// (compareJob.h), drawn over the one shown (the chart's CompareOverlay), aligned at its start
// or at its full point (overlayAlignment.h); "Remove" takes it away. What it shows and how it
// is moved stand in the panel; why it is not drawn (an unreadable log, a record without a full
// point aligned at full) is problem(), which the window shows in red. A failed read leaves the
// overlay as it was. The bar is shown from the first read on and hidden again by "Remove".
// GUI thread only.
#include "compareJob.h"
#include "overlayAlignment.h"

#include <QFrame>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace viewer {

class ChartPanel;

class ComparePanel : public QFrame {
    Q_OBJECT
public:
    // `shown`: the record the overlay is aligned to; mcuFramePeriod_s: as for opened workbooks.
    ComparePanel(const Recording& shown, ChartPanel* chart, double mcuFramePeriod_s,
                 QWidget* parent = nullptr);

    // Reads these logs and draws them once read; false (nothing started) while a read runs.
    bool open(const QStringList& paths);
    bool busy() const { return job_->running(); }
    void setAlignment(CompareAlignment alignment);
    CompareAlignment alignment() const { return alignment_; }
    void remove();

    // The record shown was replaced: the overlay is aligned to it anew.
    void shownReplaced();
    // The record shown grew: aligned again only when it lacked what the alignment needs.
    void shownGrew();

    // Whether the overlay is drawn now, and why not when a record is loaded but not drawn, or
    // why the last read failed; "" when there is nothing to say.
    bool drawn() const;
    QString problem() const { return problem_; }
    QString stateText() const;

signals:
    // A read ended (drawn, not drawn or failed), or the overlay was moved or removed.
    void changed();

private:
    void readDone(std::shared_ptr<const CompareRecord> record, const QString& error);
    void place();
    void update();

    const Recording& shown_;
    ChartPanel* chart_;
    double mcuFramePeriod_s_;
    CompareJob* job_;
    std::shared_ptr<const CompareRecord> record_;
    CompareAlignment alignment_ = CompareAlignment::Start;
    bool waitsForShown_ = false;
    QString notDrawn_; // why the loaded record is not drawn
    QString problem_;  // what the window shows in red
    QString reading_;  // the files being read
    QLabel* state_;
    QComboBox* align_;
    QPushButton* remove_;
};

} // namespace viewer
