#pragma once
// The plot of a Recording: every series on one wall-clock time axis, with a voltage axis (mV)
// on the left and current (mA) and SOC (%) axes on the right. Each refresh redecimates the
// visible time range to about two points per pixel column (decimation.h), so the chart never
// holds a point per row, and breaks a line where its log has a gap (plotGaps.h). Ticks fall on
// round values and whole minutes or hours (axisTicks.h); SOC spans 0 to 100 % unless data lie
// outside, or fits its data when asked; an axis without data is hidden. While following, the range is the whole record and
// grows with it; a pan or zoom of the operator ends following until fitAll(). The wheel over a
// value axis zooms it and locks it (a locked axis keeps its range). The chart is drawn again
// when its plot area changes width (the first layout, a resize). GUI thread only.
#include "chartView.h"
#include "compareOverlay.h"
#include "decimation.h"
#include "linePieces.h"
#include "plotGaps.h"
#include "recording.h"

#include <QColor>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace QtCharts {
class QCategoryAxis;
class QChart;
class QLineSeries;
class QValueAxis;
} // namespace QtCharts

namespace viewer {

class ChartPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChartPanel(const Recording& recording, QWidget* parent = nullptr);

    // Redecimates every visible series for the range shown (the whole record while following).
    void refresh();
    bool following() const { return following_; }
    // Shows the whole record, follows its growth and lets every value axis fit its data again.
    void fitAll();
    // Shows [from_ms, to_ms] and stops following.
    void showTimeRange(double from_ms, double to_ms);
    double shownFrom_ms() const { return from_ms_; }
    double shownTo_ms() const { return to_ms_; }

    void setSeriesVisible(int series, bool visible);
    bool seriesVisible(int series) const;
    // The series' line up to its first gap; the rest of it is in further pieces.
    QtCharts::QLineSeries* series(int series) const { return pieces_[std::size_t(series)].first(); }
    // The pieces a series is drawn in now: 1, or more where its log has gaps in view.
    int pieces(int series) const;
    QColor seriesColour(int series) const;
    // Points per series at most: two per bucket, one bucket per pixel column, plus the edges.
    int buckets() const;

    // Value axes by Quantity: voltage, current, SOC.
    static constexpr int axisCount = 3;
    QtCharts::QValueAxis* valueAxis(int axis) const { return valueAxes_[std::size_t(axis)]; }
    QtCharts::QCategoryAxis* timeAxis() const { return timeAxis_; }
    // The view and its chart, for what is drawn over the plot (the cursor).
    ChartView* view() const { return view_; }
    bool axisLocked(int axis) const { return locked_[std::size_t(axis)]; }
    void setAxisLocked(int axis, bool locked);
    // Zooms a value axis around `value` (factor < 1 zooms in) and locks it.
    void zoomAxis(int axis, double value, double factor);
    // The SOC axis fitted to the data shown, as the voltage and current axes are, so that a
    // change of 0.2 pp can be seen; else (the default) 0 to 100 %.
    void setSocFitted(bool fitted);
    bool socFitted() const { return socFitted_; }

    // A compared record drawn over this one (shown from the next refresh on).
    CompareOverlay& overlay() { return *overlay_; }
    const CompareOverlay& overlay() const { return *overlay_; }

    // The chart as shown with the captions above it and a legend of the shown series below.
    QImage picture(const QStringList& captions) const;
    // Writes picture(captions) to a new PNG file at `path`, by the one file placement (never
    // over an existing file); false with the cause in `why` when it cannot be written.
    bool exportPng(const QString& path, const QStringList& captions = {},
                   QString* why = nullptr) const;

signals:
    void followingChanged(bool following);
    void axisLockChanged(int axis, bool locked);

private:
    void applyTimeAxis();
    void applyValueAxis(int axis, double lo, double hi);
    void setFollowing(bool following);
    void onValueZoom(ChartView::AxisSide side, double yFraction, double factor);
    QtCharts::QLineSeries* newLine(int series);

    const Recording& recording_;
    QtCharts::QChart* chart_;
    ChartView* view_;
    QtCharts::QCategoryAxis* timeAxis_;
    std::array<QtCharts::QValueAxis*, axisCount> valueAxes_; // by Quantity
    std::array<bool, axisCount> locked_{};
    std::unique_ptr<CompareOverlay> overlay_;
    std::vector<LinePieces> pieces_; // by series
    // Per series: the block extremes of its values, and the recording's generation they are of.
    std::array<BlockExtremes, seriesCount> blocks_;
    std::array<std::uint64_t, seriesCount> blocksOf_{};
    std::array<PlotGaps, 2> gaps_; // by Source
    bool following_ = true;
    bool socFitted_ = false;
    double from_ms_ = 0;
    double to_ms_ = 1000;
    int drawnWidth_ = 0;        // the plot width of the last refresh
    QVector<double> tickTimes_; // the time axis' labelled ticks
    bool refreshDue_ = false;
};

} // namespace viewer
