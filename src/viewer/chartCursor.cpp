#include "chartCursor.h"

#include "chartPanel.h"
#include "chartView.h"
#include "cursorValues.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPen>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <cmath>

using namespace QtCharts;

namespace viewer {
namespace {

// A press and release closer than this is a click, not a pan.
constexpr double clickSlack_px = 4;
const QColor colours[3] = {QColor(110, 110, 110), QColor(0, 130, 90), QColor(170, 40, 150)};
const char* const names[3] = {"", "A", "B"};

} // namespace

ChartCursor::ChartCursor(ChartPanel* panel, const Recording& recording, QObject* parent)
    : QObject(parent), panel_(panel), recording_(recording) {
    ChartView* view = panel->view();
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    addLines(view->chart(), true);
    connect(panel->timeAxis(), &QValueAxis::rangeChanged, this, &ChartCursor::place);
    connect(view->chart(), &QChart::plotAreaChanged, this, &ChartCursor::place);
}

void ChartCursor::addChart(QChart* chart) {
    addLines(chart, false);
    connect(chart, &QChart::plotAreaChanged, this, &ChartCursor::place);
    place();
}

void ChartCursor::addLines(QChart* chart, bool tags) {
    Lines l{chart, {}, {}};
    for (int w = 0; w < 3; ++w) {
        QPen pen(colours[w]);
        pen.setCosmetic(true);
        pen.setWidth(1);
        if (w == Hover)
            pen.setStyle(Qt::DashLine);
        l.line[std::size_t(w)] = new QGraphicsLineItem(chart);
        l.line[std::size_t(w)]->setPen(pen);
        l.line[std::size_t(w)]->setZValue(100);
        l.line[std::size_t(w)]->hide();
        l.tag[std::size_t(w)] = nullptr;
        if (tags && w != Hover) {
            auto* tag = new QGraphicsSimpleTextItem(names[w], chart);
            tag->setBrush(colours[w]);
            tag->setZValue(100);
            tag->hide();
            l.tag[std::size_t(w)] = tag;
        }
    }
    lines_.push_back(l);
}

double ChartCursor::timeAt(double x_px) const {
    const QRectF area = panel_->view()->chart()->plotArea();
    const double from = panel_->shownFrom_ms(), to = panel_->shownTo_ms();
    if (!(area.width() > 0))
        return from;
    return from + (x_px - area.left()) / area.width() * (to - from);
}

void ChartCursor::set(Which which, std::optional<double> time_ms) {
    at_[which] = time_ms;
    if (which != Hover && time_ms)
        last_ = which;
    place();
    emit changed();
}

void ChartCursor::clear() {
    at_ = {};
    last_ = A;
    place();
    emit changed();
}

std::optional<ChartCursor::Which> ChartCursor::moving() const {
    if (at_[last_])
        return last_;
    if (at_[A])
        return A;
    if (at_[B])
        return B;
    return std::nullopt;
}

void ChartCursor::step(int direction, bool byPixel) {
    const std::optional<Which> which = moving();
    if (!which)
        return;
    const double from = *at_[*which];
    double to;
    if (byPixel) {
        const QRectF area = panel_->view()->chart()->plotArea();
        const double perPixel =
            (panel_->shownTo_ms() - panel_->shownFrom_ms()) / std::max(1.0, area.width());
        to = from + direction * perPixel;
    } else {
        std::array<bool, seriesCount> shown{};
        for (int s = 0; s < seriesCount; ++s)
            shown[std::size_t(s)] = panel_->seriesVisible(s);
        to = neighbourRow_ms(recording_, shown, from, direction);
    }
    set(*which, to);
}

void ChartCursor::click(double x_px, bool shift) {
    const double t = timeAt(x_px);
    if (shift || (at_[A] && !at_[B])) {
        set(B, t);
        return;
    }
    at_[B].reset();
    set(A, t);
}

bool ChartCursor::key(int key, Qt::KeyboardModifiers modifiers) {
    const auto here = [this] {
        if (at_[Hover])
            return *at_[Hover];
        return (panel_->shownFrom_ms() + panel_->shownTo_ms()) / 2;
    };
    switch (key) {
    case Qt::Key_A:
        set(A, here());
        return true;
    case Qt::Key_B:
        set(B, here());
        return true;
    case Qt::Key_Escape:
        if (!at_[A] && !at_[B] && !at_[Hover])
            return false;
        clear();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!moving())
            return false; // the view pans
        step(key == Qt::Key_Left ? -1 : +1, modifiers & Qt::ShiftModifier);
        return true;
    default:
        return false;
    }
}

bool ChartCursor::eventFilter(QObject* watched, QEvent* event) {
    ChartView* view = panel_->view();
    if (watched == view && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        return key(k->key(), k->modifiers());
    }
    if (watched != view->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        const QRectF area = view->chart()->plotArea();
        const double x = m->localPos().x();
        if (x >= area.left() && x <= area.right())
            set(Hover, timeAt(x));
        else if (at_[Hover])
            set(Hover, std::nullopt);
        break;
    }
    case QEvent::Leave:
        if (at_[Hover])
            set(Hover, std::nullopt);
        break;
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton)
            pressX_ = m->localPos().x();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        const double x = m->localPos().x();
        const QRectF area = view->chart()->plotArea();
        if (m->button() == Qt::LeftButton && pressX_ >= 0 && std::abs(x - pressX_) < clickSlack_px &&
            x >= area.left() && x <= area.right())
            click(x, m->modifiers() & Qt::ShiftModifier);
        pressX_ = -1;
        break;
    }
    default:
        break;
    }
    return false; // the view still pans and zooms
}

void ChartCursor::place() {
    const double from = panel_->shownFrom_ms(), to = panel_->shownTo_ms();
    for (Lines& l : lines_) {
        const QRectF area = l.chart->plotArea();
        for (int w = 0; w < 3; ++w) {
            QGraphicsLineItem* line = l.line[std::size_t(w)];
            QGraphicsSimpleTextItem* tag = l.tag[std::size_t(w)];
            const std::optional<double> t = at_[std::size_t(w)];
            const bool inView = t && to > from && *t >= from && *t <= to && area.width() > 0;
            line->setVisible(inView);
            if (tag)
                tag->setVisible(inView);
            if (!inView)
                continue;
            const double x = area.left() + (*t - from) / (to - from) * area.width();
            line->setLine(x, area.top(), x, area.bottom());
            if (tag)
                tag->setPos(x + 3, area.top());
        }
    }
}

} // namespace viewer
