#include "accuracyDialog.h"

#include "imageView.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace viewer {

AccuracyDialog::AccuracyDialog(std::function<AccuracyJob::Work()> prepare, QWidget* parent)
    : QDialog(parent), prepare_(std::move(prepare)), job_(new AccuracyJob(this)) {
    setWindowTitle("Accuracy");
    connect(job_, &AccuracyJob::finished, this, [this](const AccuracyOutcome& outcome) {
        display(outcome);
        if (again_) {
            again_ = false;
            start();
        }
        emit reportShown();
    });
    text_ = new QPlainTextEdit;
    text_->setObjectName("textAccuracy");
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The report lines up its table in columns.
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    plot_ = new ImageView;
    plot_->setObjectName("imageAccuracyPlot");
    plot_->hide();
    state_ = new QLabel;
    state_->setObjectName("labelAccuracyState");
    auto* again = new QPushButton("Run again");
    again->setObjectName("buttonAccuracyAgain");
    connect(again, &QPushButton::clicked, this, &AccuracyDialog::request);
    auto* close = new QPushButton("Close");
    close->setObjectName("buttonAccuracyClose");
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(state_, 1);
    buttons->addWidget(again);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    // The text above the plot; the whole height when there is no plot.
    layout->addWidget(text_, 2);
    layout->addWidget(plot_, 3);
    layout->addLayout(buttons);
    resize(1000, 860);
}

// The job (a child) waits for its report to stop before the widgets go.
AccuracyDialog::~AccuracyDialog() {
    delete job_;
}

void AccuracyDialog::request() {
    if (job_->running())
        again_ = true;
    else
        start();
    updateState();
}

void AccuracyDialog::start() {
    job_->start(prepare_());
    updateState();
}

void AccuracyDialog::display(const AccuracyOutcome& outcome) {
    made_ = outcome.made;
    text_->setPlainText(outcome.text);
    plot_->setImage(outcome.made ? outcome.plot : QImage());
    plot_->setVisible(outcome.made && !outcome.plot.isNull());
    updateState();
}

void AccuracyDialog::updateState() {
    if (!job_->running())
        state_->setText("");
    else
        state_->setText(again_ ? "Making the report; again on the logs shown when it is done..."
                               : "Making the report on the logs shown...");
}

QString AccuracyDialog::text() const {
    return text_->toPlainText();
}

QImage AccuracyDialog::plot() const {
    return plot_->image();
}

} // namespace viewer
