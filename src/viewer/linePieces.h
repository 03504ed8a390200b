#pragma once
// One plotted series as QtCharts lines: decimated points broken where the log has a gap
// (plotGaps.h) or where a value is no reading (measuredValue.h; left out) into pieces, the first line always there, the others made on demand and kept
// for reuse (hidden while not needed). Drawing is split in two so that the owner can move the
// axes in between: stage() takes the new points and empties only the lines whose points
// change, apply() then hands them their points. QtCharts rebuilds a line's outline whenever its
// points or an attached axis' range change, so a line gets one rebuild per redraw rather than
// one per change, and none for its points when they are what it already shows. The owner
// decides whether the first line is visible. GUI thread only.
#include "decimation.h"
#include "plotGaps.h"

#include <QPointF>
#include <QVector>
#include <functional>
#include <vector>

namespace QtCharts {
class QLineSeries;
}

namespace viewer {

class LinePieces {
public:
    // A line split at more gaps than this keeps the widest: the rest are narrower than they
    // would be worth a piece each.
    static constexpr std::size_t maxBreaks = 31;

    // `newLine` makes a line on the chart, in the series' colour and on its axes.
    explicit LinePieces(std::function<QtCharts::QLineSeries*()> newLine);

    // The points from now on, each moved by shift_x along x. Lines whose points change are
    // emptied at once; apply() gives them their points.
    void stage(const std::vector<PlotPoint>& points, const PlotGaps& gaps, double shift_x = 0);
    void apply();
    // stage() and apply() at once.
    void draw(const std::vector<PlotPoint>& points, const PlotGaps& gaps, double shift_x = 0);
    // Every line emptied, the further ones hidden.
    void clear();

    QtCharts::QLineSeries* first() const { return lines_.front(); }
    const std::vector<QtCharts::QLineSeries*>& lines() const { return lines_; }
    // Pieces with points now: 1, or more where gaps are in view; 0 after clear().
    int used() const { return int(used_); }

private:
    std::function<QtCharts::QLineSeries*()> newLine_;
    std::vector<QtCharts::QLineSeries*> lines_;
    std::vector<QVector<QPointF>> shown_;   // per line: the points it shows or will show
    std::vector<bool> pending_;             // per line: emptied by stage(), filled by apply()
    std::size_t used_ = 0;
};

} // namespace viewer
