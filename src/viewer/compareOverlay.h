#pragma once
// A compared record drawn over the chart's own: each of its series as a line of the same hue,
// lighter, on the same axes, moved by the alignment's shift and decimated per pixel column as
// the chart's own series are (its block extremes and gaps kept across redraws and shifts).
// A series is drawn where the chart shows its own counterpart. Owned by the chart panel; GUI
// thread only.
#include "compareRecord.h"
#include "decimation.h"
#include "linePieces.h"
#include "plotGaps.h"

#include <QColor>
#include <QString>
#include <array>
#include <memory>
#include <vector>

namespace QtCharts {
class QAbstractAxis;
class QChart;
class QLineSeries;
} // namespace QtCharts

namespace viewer {

class CompareOverlay {
public:
    // The lines are added to `chart` on `timeAxis` and the value axes by Quantity.
    // `colours`: the chart's own series colours, made lighter here.
    CompareOverlay(QtCharts::QChart* chart, QtCharts::QAbstractAxis* timeAxis,
                   std::array<QtCharts::QAbstractAxis*, 3> valueAxes,
                   const std::array<QColor, seriesCount>& colours);

    // Draws `record` moved by shift_ms from the next draw() on; null removes the overlay.
    // description: how it is aligned, in words, for the exported picture.
    void show(std::shared_ptr<const CompareRecord> record, double shift_ms, QString description);
    const QString& description() const { return description_; }
    bool active() const { return bool(record_); }
    const CompareRecord* record() const { return record_.get(); }
    double shift_ms() const { return shift_ms_; }
    // Earliest and latest time of its rows where drawn; false when there is none.
    bool timeRange(double* first_ms, double* last_ms) const;

    // Redecimates for [from_ms, to_ms] in `buckets` columns; each drawn point in range widens
    // lo/hi of its axis (by Quantity). The lines get their points at apply(), after the chart
    // has set its axes (linePieces.h).
    void stage(double from_ms, double to_ms, int buckets, const std::array<bool, seriesCount>& shown,
               std::array<double, 3>& lo, std::array<double, 3>& hi);
    void apply();

    // "SMU VCELL(mV) (compare: 2026-12-24-21-45-SmData.xlsx)".
    QString name(int series) const;
    QColor colour(int series) const { return colours_[std::size_t(series)]; }
    // The line of a series up to its first gap; the rest is in further pieces.
    QtCharts::QLineSeries* line(int series) const { return lines_[std::size_t(series)].first(); }
    // Points drawn of a series, over all its pieces.
    int pointCount(int series) const;

private:
    QtCharts::QLineSeries* newLine(int series);
    void clearSeries(int series);

    QtCharts::QChart* chart_;
    QtCharts::QAbstractAxis* timeAxis_;
    std::array<QtCharts::QAbstractAxis*, 3> valueAxes_;
    std::array<QColor, seriesCount> colours_;
    std::shared_ptr<const CompareRecord> record_;
    double shift_ms_ = 0;
    QString description_;
    std::vector<LinePieces> lines_; // by series
    std::array<bool, seriesCount> staged_{};
    std::array<BlockExtremes, seriesCount> blocks_;
    std::array<PlotGaps, 2> gaps_; // by Source
    std::uint64_t generation_ = 0; // one per record shown, for the gaps
};

} // namespace viewer
