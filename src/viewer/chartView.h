#pragma once
// The chart's view with the operator's pan and zoom along the time axis: the wheel (or + and
// -) zooms around the pointer, a drag with the left button (or the arrow keys) pans. Each
// gesture is reported as a wanted time range; the owner redecimates for it. GUI thread only.
#include <QtCharts/QChartView>

namespace viewer {

class ChartView : public QtCharts::QChartView {
    Q_OBJECT
public:
    explicit ChartView(QtCharts::QChart* chart, QWidget* parent = nullptr);

    // The time range shown, ms since the epoch; kept here rather than read back from the
    // axis, whose QDateTime round trip loses sub-millisecond parts.
    void setTimeRange(double from_ms, double to_ms) {
        from_ms_ = from_ms;
        to_ms_ = to_ms;
    }

signals:
    void timeRangeWanted(double from_ms, double to_ms);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void zoomAround(double x_px, double factor);
    void panBy(double dx_px);

    double from_ms_ = 0;
    double to_ms_ = 1;
    bool dragging_ = false;
    double dragX_ = 0;
};

} // namespace viewer
