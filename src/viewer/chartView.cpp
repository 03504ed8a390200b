#include "chartView.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace viewer {

// The shortest time range a zoom goes down to: a few MCU frames at the full line rate.
constexpr double minimumRange_ms = 50;

ChartView::ChartView(QtCharts::QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    setFocusPolicy(Qt::StrongFocus);
    setRenderHint(QPainter::Antialiasing, false);
}

void ChartView::zoomAround(double x_px, double factor) {
    const QRectF area = chart()->plotArea();
    if (area.width() <= 0)
        return;
    const double f = std::clamp((x_px - area.left()) / area.width(), 0.0, 1.0);
    const double range = std::max(minimumRange_ms, (to_ms_ - from_ms_) * factor);
    const double anchor = from_ms_ + f * (to_ms_ - from_ms_);
    emit timeRangeWanted(anchor - f * range, anchor + (1 - f) * range);
}

void ChartView::panBy(double dx_px) {
    const QRectF area = chart()->plotArea();
    if (area.width() <= 0)
        return;
    const double shift = -dx_px / area.width() * (to_ms_ - from_ms_);
    emit timeRangeWanted(from_ms_ + shift, to_ms_ + shift);
}

void ChartView::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    const double factor = steps > 0 ? 0.8 : 1.25;
    const QRectF area = chart()->plotArea();
    const QPointF at = event->position();
    if (area.height() > 0 && (at.x() < area.left() || at.x() > area.right())) {
        const double yFraction = std::clamp((area.bottom() - at.y()) / area.height(), 0.0, 1.0);
        const double rightMiddle = (area.right() + width()) / 2;
        const AxisSide side = at.x() < area.left()   ? AxisSide::Left
                              : at.x() < rightMiddle ? AxisSide::RightNear
                                                     : AxisSide::RightFar;
        emit valueZoomWanted(side, yFraction, factor);
    } else {
        zoomAround(at.x(), factor);
    }
    event->accept();
}

void ChartView::setStepMarks(std::vector<StepMark> marks) {
    marks_ = std::move(marks);
    viewport()->update();
}

void ChartView::setUnreadMarks(std::vector<double> times_ms) {
    if (times_ms == unread_)
        return;
    unread_ = std::move(times_ms);
    viewport()->update();
}

void ChartView::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    const QRectF area = chart()->plotArea();
    if (!unread_.empty() && area.width() > 0 && to_ms_ > from_ms_) {
        painter->save();
        painter->setClipRect(area);
        const QColor red(200, 0, 0);
        painter->setPen(QPen(red, 3));
        double labelEnd = -1e9;
        const QFontMetrics metrics(painter->font());
        for (double t : unread_) {
            const double x = area.left() + (t - from_ms_) / (to_ms_ - from_ms_) * area.width();
            painter->drawLine(QPointF(x, area.top()), QPointF(x, area.top() + 10));
            if (x > labelEnd) {
                painter->drawText(QPointF(x + 4, area.top() + 10 + metrics.ascent()), "overrange");
                labelEnd = x + 4 + metrics.horizontalAdvance("overrange") + 6;
            }
        }
        painter->restore();
    }
    if (marks_.empty() || area.width() <= 0 || !(to_ms_ > from_ms_))
        return;
    painter->save();
    painter->setClipRect(area.adjusted(0, -1, 0, 1));
    const QFontMetrics metrics(painter->font());
    double labelsEnd = -1e9;
    for (const StepMark& m : marks_) {
        if (m.time_ms < from_ms_ || m.time_ms > to_ms_)
            continue;
        const double x = area.left() + (m.time_ms - from_ms_) / (to_ms_ - from_ms_) * area.width();
        painter->setPen(QPen(QColor(80, 80, 80, 150), 0, Qt::DashLine));
        painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        // A label where it does not run into the one before; the mark alone otherwise.
        const double w = metrics.horizontalAdvance(m.label);
        if (x + 3 > labelsEnd) {
            painter->setPen(QColor(60, 60, 60));
            painter->drawText(QPointF(x + 3, area.top() + metrics.ascent() + 2), m.label);
            labelsEnd = x + 3 + w + 6;
        }
    }
    painter->restore();
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        dragX_ = event->localPos().x();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        const double x = event->localPos().x();
        panBy(x - dragX_);
        dragX_ = x;
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        unsetCursor();
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

void ChartView::keyPressEvent(QKeyEvent* event) {
    const QRectF area = chart()->plotArea();
    switch (event->key()) {
    case Qt::Key_Plus:
        zoomAround(area.center().x(), 0.8);
        break;
    case Qt::Key_Minus:
        zoomAround(area.center().x(), 1.25);
        break;
    case Qt::Key_Left:
        panBy(area.width() / 10);
        break;
    case Qt::Key_Right:
        panBy(-area.width() / 10);
        break;
    default:
        QChartView::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace viewer
