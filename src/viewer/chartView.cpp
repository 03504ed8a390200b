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
// Step labels: the lines they are staggered on, and the room kept after each.
constexpr int labelLines = 3;
constexpr double labelGap_px = 6;

std::vector<int> stepLabelRows(const std::vector<double>& x_px, const std::vector<double>& width_px,
                               int rows) {
    std::vector<double> lineEnd(std::size_t(std::max(0, rows)), -1e300);
    std::vector<int> out(x_px.size(), -1);
    for (std::size_t k = 0; k < x_px.size(); ++k)
        for (std::size_t r = 0; r < lineEnd.size(); ++r)
            if (x_px[k] >= lineEnd[r]) {
                out[k] = int(r);
                lineEnd[r] = x_px[k] + width_px[k];
                break;
            }
    return out;
}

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
            // At the bottom edge: the top holds the step labels.
            painter->drawLine(QPointF(x, area.bottom() - 10), QPointF(x, area.bottom()));
            if (x > labelEnd) {
                painter->drawText(QPointF(x + 4, area.bottom() - 12), "overrange");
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
    std::vector<double> xs, widths;
    std::vector<const StepMark*> shown;
    for (const StepMark& m : marks_) {
        if (m.time_ms < from_ms_ || m.time_ms > to_ms_)
            continue;
        xs.push_back(area.left() + (m.time_ms - from_ms_) / (to_ms_ - from_ms_) * area.width());
        widths.push_back(metrics.horizontalAdvance(m.label) + 3 + labelGap_px);
        shown.push_back(&m);
    }
    const std::vector<int> rows = stepLabelRows(xs, widths, labelLines);
    const QColor markColour(150, 100, 30, 170);
    for (std::size_t k = 0; k < shown.size(); ++k) {
        painter->setPen(QPen(markColour, 0, Qt::DotLine));
        painter->drawLine(QPointF(xs[k], area.top()), QPointF(xs[k], area.bottom()));
        if (rows[k] < 0)
            continue;
        painter->setPen(markColour.darker(150));
        painter->drawText(QPointF(xs[k] + 3, area.top() + metrics.ascent() + 2 + rows[k] * metrics.height()),
                          shown[k]->label);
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
