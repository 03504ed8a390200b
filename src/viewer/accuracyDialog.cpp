#include "accuracyDialog.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace viewer {

AccuracyDialog::AccuracyDialog(std::function<AccuracyOutcome()> run, QWidget* parent)
    : QDialog(parent), run_(std::move(run)) {
    setWindowTitle("Accuracy");
    text_ = new QPlainTextEdit;
    text_->setObjectName("textAccuracy");
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The report lines up its table in columns.
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* again = new QPushButton("Run again");
    again->setObjectName("buttonAccuracyAgain");
    connect(again, &QPushButton::clicked, this, [this] { runNow(); });
    auto* close = new QPushButton("Close");
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(again);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addLayout(buttons);
    resize(900, 420);
}

AccuracyOutcome AccuracyDialog::runNow() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const AccuracyOutcome outcome = run_();
    QApplication::restoreOverrideCursor();
    text_->setPlainText(QString::fromStdString(outcome.text));
    return outcome;
}

QString AccuracyDialog::text() const {
    return text_->toPlainText();
}

} // namespace viewer
