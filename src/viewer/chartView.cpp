#include "chartView.h"

#include <QKeyEvent>
#include <QMouseEvent>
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
    zoomAround(event->position().x(), steps > 0 ? 0.8 : 1.25);
    event->accept();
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
