#pragma once
// The chart's view with the operator's pan and zoom along the time axis: the wheel (or + and
// -) zooms around the pointer, a drag with the left button (or the arrow keys) pans. Each
// gesture is reported as a wanted time range; the owner redecimates for it. The wheel over a
// value axis (left of the plot, or right of it: the nearer or the farther axis) asks for that
// axis to be zoomed. Draws a dotted brown mark where each test step begins (the cursors are solid
// or dashed grey), its label on one of three staggered lines so that no two labels overlap.
// GUI thread only.
#include <QString>
#include <QtCharts/QChartView>
#include <vector>

namespace viewer {

// Where the labels of step marks go: each into the first of `rows` lines under the plot's
// top where it does not run into the label before it (x_px ascending, each label from its
// x to x + width); -1 where no line has room (the mark is drawn without its label).
std::vector<int> stepLabelRows(const std::vector<double>& x_px, const std::vector<double>& width_px,
                               int rows);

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

    struct StepMark {
        double time_ms;
        QString label;
    };
    void setStepMarks(std::vector<StepMark> marks);
    const std::vector<StepMark>& stepMarks() const { return marks_; }
    // Where a shown series has a value that is no reading (overrange): a red tick on the
    // plot's bottom edge with the word, so that the break in the line is read as such.
    void setUnreadMarks(std::vector<double> times_ms);
    const std::vector<double>& unreadMarks() const { return unread_; }

    // Where the wheel was turned beside the plot: the left axis, or the right axes.
    enum class AxisSide { Left, RightNear, RightFar };

signals:
    void timeRangeWanted(double from_ms, double to_ms);
    // yFraction: the pointer's height in the plot, 0 at its bottom, 1 at its top; factor < 1 zooms
    // in.
    void valueZoomWanted(AxisSide side, double yFraction, double factor);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    void zoomAround(double x_px, double factor);
    void panBy(double dx_px);

    double from_ms_ = 0;
    double to_ms_ = 1;
    bool dragging_ = false;
    double dragX_ = 0;
    std::vector<StepMark> marks_;
    std::vector<double> unread_;
};

} // namespace viewer
