#pragma once
// The plot of a Recording: every series on one wall-clock time axis, with a voltage axis (mV)
// on the left and current (mA) and SOC (%) axes on the right. Each refresh redecimates the
// visible time range to about two points per pixel column (decimation.h), so the chart never
// holds a point per row. While following, the range is the whole record and grows with it;
// a pan or zoom of the operator ends following until fitAll(). GUI thread only.
#include "decimation.h"
#include "recording.h"

#include <QColor>
#include <QWidget>
#include <array>
#include <cstdint>

namespace QtCharts {
class QChart;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
} // namespace QtCharts

namespace viewer {

class ChartView;

class ChartPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChartPanel(const Recording& recording, QWidget* parent = nullptr);

    // Redecimates every visible series for the range shown (the whole record while following).
    void refresh();
    bool following() const { return following_; }
    // Shows the whole record and follows its growth.
    void fitAll();
    // Shows [from_ms, to_ms] and stops following.
    void showTimeRange(double from_ms, double to_ms);
    double shownFrom_ms() const { return from_ms_; }
    double shownTo_ms() const { return to_ms_; }

    void setSeriesVisible(int series, bool visible);
    bool seriesVisible(int series) const;
    QtCharts::QLineSeries* series(int series) const { return series_[std::size_t(series)]; }
    QColor seriesColour(int series) const;
    // Points per series at most: two per bucket, one bucket per pixel column, plus the edges.
    int buckets() const;

    // Writes the chart as it is shown to a new PNG file at `path`, by the one file placement
    // (never over an existing file); false with the cause in `why` when it cannot be written.
    bool exportPng(const QString& path, QString* why = nullptr) const;

signals:
    void followingChanged(bool following);

private:
    void applyTimeAxis();
    void setFollowing(bool following);

    const Recording& recording_;
    QtCharts::QChart* chart_;
    ChartView* view_;
    QtCharts::QDateTimeAxis* timeAxis_;
    std::array<QtCharts::QValueAxis*, 3> valueAxes_; // by Quantity
    std::array<QtCharts::QLineSeries*, seriesCount> series_;
    // Per series: the block extremes of its values, and the recording's generation they are of.
    std::array<BlockExtremes, seriesCount> blocks_;
    std::array<std::uint64_t, seriesCount> blocksOf_{};
    bool following_ = true;
    double from_ms_ = 0;
    double to_ms_ = 1000;
};

} // namespace viewer
