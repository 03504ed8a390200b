#include "cursorControls.h"

#include "chartCursor.h"
#include "chartPanel.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include <cmath>
#include <vector>

namespace viewer {

std::optional<double> typedCursorTime(const QString& text, double from_ms) {
    const QString t = text.trimmed();
    for (const char* form : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss"}) {
        const QDateTime at = QDateTime::fromString(t, form);
        if (at.isValid())
            return double(at.toMSecsSinceEpoch());
    }
    for (const char* form : {"HH:mm:ss.zzz", "HH:mm:ss"}) {
        const QTime time = QTime::fromString(t, form);
        if (time.isValid()) {
            const QDate day = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(from_ms))).date();
            const double at = double(QDateTime(day, time).toMSecsSinceEpoch());
            // A time of day before the range's start is the next day's (a test over midnight).
            return at < from_ms ? double(QDateTime(day.addDays(1), time).toMSecsSinceEpoch()) : at;
        }
    }
    return std::nullopt;
}

CursorControls::CursorControls(ChartCursor* cursor, ChartPanel* chart, QWidget* window,
                               QWidget* parent)
    : QGroupBox("Cursors", parent), cursor_(cursor), chart_(chart) {
    auto* form = new QFormLayout(this);
    const char* names[2] = {"editCursorA", "editCursorB"};
    for (int w = 0; w < 2; ++w) {
        auto* field = new QLineEdit;
        field->setObjectName(names[w]);
        field->setPlaceholderText("HH:mm:ss.zzz");
        field->setToolTip("Type a time and press Enter to place the cursor there");
        connect(field, &QLineEdit::returnPressed, this, [this, w] { typed(w); });
        form->addRow(w == 0 ? "A at:" : "B at:", field);
        fields_[w] = field;
    }
    zoom_ = new QPushButton("Zoom A..B");
    zoom_->setObjectName("buttonZoomAB");
    zoom_->setToolTip("Show the time from cursor A to cursor B");
    connect(zoom_, &QPushButton::clicked, this, [this] {
        const auto a = cursor_->at(ChartCursor::A), b = cursor_->at(ChartCursor::B);
        if (a && b && *a != *b)
            chart_->showTimeRange(std::min(*a, *b), std::max(*a, *b));
    });
    form->addRow(zoom_);
    auto* statistics = new QCheckBox("Statistics A..B");
    statistics->setObjectName("checkStatistics");
    statistics->setToolTip("Min, max, mean and RMS of each shown series between A and B");
    connect(statistics, &QCheckBox::toggled, this, &CursorControls::statisticsWanted);
    form->addRow(statistics);

    // The keys as window shortcuts. The arrows only while a cursor is fixed: without one they
    // are the focused control's own (the plot pans, a list moves).
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key letters[] = {{Qt::Key_A, {}}, {Qt::Key_B, {}}, {Qt::Key_Escape, {}}};
    const Key arrows[] = {{Qt::Key_Left, {}},
                          {Qt::Key_Right, {}},
                          {Qt::Key_Left, Qt::ShiftModifier},
                          {Qt::Key_Right, Qt::ShiftModifier}};
    const auto shortcut = [this, window](const Key& k) {
        auto* s = new QShortcut(QKeySequence(int(k.modifiers) | k.key), window);
        s->setContext(Qt::WindowShortcut);
        const int key = k.key;
        const Qt::KeyboardModifiers modifiers = k.modifiers;
        connect(s, &QShortcut::activated, cursor_, [this, key, modifiers] { cursor_->key(key, modifiers); });
        return s;
    };
    for (const Key& k : letters)
        shortcut(k);
    std::vector<QShortcut*> moving;
    for (const Key& k : arrows)
        moving.push_back(shortcut(k));
    const auto enableArrows = [this, moving] {
        for (QShortcut* s : moving)
            s->setEnabled(bool(cursor_->moving()));
    };
    connect(cursor_, &ChartCursor::changed, this, enableArrows);
    connect(cursor_, &ChartCursor::changed, this, &CursorControls::refresh);
    enableArrows();
    refresh();
}

void CursorControls::typed(int which) {
    const auto at = typedCursorTime(fields_[which]->text(), chart_->shownFrom_ms());
    if (!at) {
        fields_[which]->setStyleSheet("color: #b00000;");
        return;
    }
    fields_[which]->setStyleSheet("");
    cursor_->set(which == 0 ? ChartCursor::A : ChartCursor::B, *at);
}

void CursorControls::refresh() {
    const std::optional<double> at[2] = {cursor_->at(ChartCursor::A), cursor_->at(ChartCursor::B)};
    for (int w = 0; w < 2; ++w)
        if (!fields_[w]->hasFocus())
            fields_[w]->setText(at[w] ? QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*at[w])))
                                            .toString("HH:mm:ss.zzz")
                                      : QString());
    zoom_->setEnabled(at[0] && at[1] && *at[0] != *at[1]);
}

} // namespace viewer
