#include "comparePanel.h"

#include "chartPanel.h"
#include "logging.h"
#include "progressText.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <cmath>

namespace viewer {
namespace {

// "+01:02:03", "-1 d 00:00:10": how far the compared record is moved.
QString shiftText(double shift_ms) {
    const double s = std::round(shift_ms / 1000.0);
    return QString(s < 0 ? "-" : "+") + QString::fromStdString(durationText(std::abs(s)));
}

} // namespace

ComparePanel::ComparePanel(const Recording& shown, ChartPanel* chart, double mcuFramePeriod_s,
                           QWidget* parent)
    : QFrame(parent), shown_(shown), chart_(chart), mcuFramePeriod_s_(mcuFramePeriod_s),
      job_(new CompareJob(this)) {
    state_ = new QLabel("-");
    state_->setObjectName("labelCompare");
    state_->setWordWrap(true);
    state_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    align_ = new QComboBox;
    align_->setObjectName("comboCompareAlignment");
    align_->addItem("Align at start");
    align_->addItem("Align at full point");
    align_->setToolTip("Full point: where the first charge ends at full, as the accuracy report "
                       "finds it");
    remove_ = new QPushButton("Remove");
    remove_->setObjectName("buttonRemoveCompare");
    remove_->setToolTip("Take the compared record off the plot");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("Compared with:"));
    layout->addWidget(state_, 1);
    layout->addWidget(align_);
    layout->addWidget(remove_);
    setVisible(false);
    connect(align_, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        setAlignment(index == 1 ? CompareAlignment::Full : CompareAlignment::Start);
    });
    connect(remove_, &QPushButton::clicked, this, &ComparePanel::remove);
    connect(job_, &CompareJob::finished, this, &ComparePanel::readDone);
    update();
}

bool ComparePanel::open(const QStringList& paths) {
    if (paths.isEmpty() || !job_->start(paths, mcuFramePeriod_s_))
        return false;
    QStringList names;
    for (const QString& p : paths)
        names << QFileInfo(p).fileName();
    reading_ = names.join(", ");
    update();
    return true;
}

void ComparePanel::readDone(std::shared_ptr<const CompareRecord> record, const QString& error) {
    reading_.clear();
    if (!record) {
        // The overlay, if any, stays as it was.
        problem_ = "Cannot compare: " + error;
        update();
        emit changed();
        return;
    }
    record_ = std::move(record);
    place();
}

void ComparePanel::setAlignment(CompareAlignment alignment) {
    alignment_ = alignment;
    align_->setCurrentIndex(alignment == CompareAlignment::Full ? 1 : 0);
    if (record_)
        place();
}

void ComparePanel::remove() {
    record_.reset();
    notDrawn_.clear();
    problem_.clear();
    waitsForShown_ = false;
    chart_->overlay().show(nullptr, 0, {});
    chart_->refresh();
    update();
    emit changed();
}

void ComparePanel::shownReplaced() {
    if (record_)
        place();
}

void ComparePanel::shownGrew() {
    if (record_ && waitsForShown_)
        place();
}

void ComparePanel::place() {
    const OverlayShift shift = alignOverlay(shown_, *record_, alignment_);
    waitsForShown_ = shift.waitsForShown;
    if (shift.shift_ms) {
        notDrawn_.clear();
        problem_.clear();
        chart_->overlay().show(record_, *shift.shift_ms,
                               QString("aligned at %1 (moved %2)")
                                   .arg(alignmentName(alignment_), shiftText(*shift.shift_ms)));
    } else {
        // Not drawn at all: a record moved some other way would be compared wrongly.
        notDrawn_ = QString::fromStdString(shift.why);
        problem_ = QString("Compare: not drawn aligned at %1: %2")
                       .arg(alignmentName(alignment_), notDrawn_);
        qCInfo(common::lcViewer, "%s", qUtf8Printable(problem_));
        chart_->overlay().show(nullptr, 0, {});
    }
    chart_->refresh();
    update();
    emit changed();
}

bool ComparePanel::drawn() const {
    return chart_->overlay().active();
}

QString ComparePanel::stateText() const {
    return state_->text();
}

void ComparePanel::update() {
    QString text;
    if (!reading_.isEmpty()) {
        text = "Reading " + reading_ + "...";
    } else if (!record_) {
        text = "-";
    } else {
        QStringList names;
        for (const std::string& n : record_->fileNames)
            if (!n.empty())
                names << QString::fromStdString(n);
        text = names.join(", ");
        text += drawn() ? ", " + chart_->overlay().description() : QString(": not drawn");
    }
    state_->setText(text);
    remove_->setEnabled(bool(record_));
    // Hidden by Remove; a failed read shows it with what it still has.
    setVisible(record_ || !reading_.isEmpty() || !problem_.isEmpty());
}

} // namespace viewer
