#pragma once
// The gauge's error under the main plot: one small chart per SOC figure (NomSOC, CusSOC,
// SmoothSOC), its error against the reference in percentage points over the main plot's time
// range and plot width, decimated per pixel column as the main plot is; the line that says which
// capacity the reference uses; the nominal capacity, which the operator may change; a check box
// to hide the charts (these three in controls(), which the window places). Draws from an ErrorTrack (errorTrack.h), which the window updates. GUI
// thread only.
#include "decimation.h"
#include "linePieces.h"
#include "plotGaps.h"

#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QCheckBox;
class QGraphicsSimpleTextItem;
class QLabel;
class QSpinBox;

namespace QtCharts {
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
} // namespace QtCharts

namespace viewer {

class ChartPanel;
class ErrorTrack;

class ErrorPanel : public QWidget {
    Q_OBJECT
public:
    ErrorPanel(ErrorTrack& track, const ChartPanel& main, QWidget* parent = nullptr);

    // Redraws for the main plot's time range (after rows came, or the range changed); does
    // nothing to the charts when neither the points nor the range nor the width changed.
    void refresh();
    bool chartsShown() const;
    void setChartsShown(bool shown);
    QtCharts::QChart* chart(int figure) const { return charts_[std::size_t(figure)]; }
    // The texts of a chart's tick labels as drawn, bottom to top (one at each tick).
    QStringList tickLabels(int figure) const;
    // The check box, the reference's line and the nominal capacity, for the window to place
    // beside the plots (the charts keep the height).
    QWidget* controls() const { return controls_; }
    // The line pieces drawn for a figure: one per discharge in view.
    int piecesShown(int figure) const;
    QSpinBox* nominalCapacity() const { return capacity_; }
    QString referenceText() const;

signals:
    // The nominal capacity changed: every point was made again.
    void capacityChanged();

private:
    void alignPlotAreas();
    // The tick labels of a chart at its axis' ticks, left of its plot area.
    void placeTickLabels(std::size_t figure);

    ErrorTrack& track_;
    const ChartPanel& main_;
    QLabel* reference_;
    QSpinBox* capacity_;
    QCheckBox* shown_;
    std::array<QtCharts::QChart*, 3> charts_;
    std::array<QtCharts::QChartView*, 3> views_;
    std::array<QtCharts::QValueAxis*, 3> timeAxes_;
    QWidget* controls_;
    std::array<QGraphicsSimpleTextItem*, 3> titles_{};
    std::array<std::vector<QGraphicsSimpleTextItem*>, 3> tickLabels_;
    std::array<QtCharts::QValueAxis*, 3> errorAxes_;
    // Per figure: a line per discharge, kept for reuse, and each one's block extremes.
    std::array<std::vector<LinePieces>, 3> lines_;
    std::array<std::vector<BlockExtremes>, 3> blocks_;
    std::uint64_t blocksOf_ = ~std::uint64_t(0);
    PlotGaps noGaps_; // a discharge's points are drawn as one line
    // What the charts show now: redrawn only when one of these changes.
    struct Drawn {
        std::uint64_t generation;
        std::size_t points;
        double from_ms, to_ms;
        int buckets;
        bool operator==(const Drawn& o) const {
            return generation == o.generation && points == o.points && from_ms == o.from_ms &&
                   to_ms == o.to_ms && buckets == o.buckets;
        }
    };
    std::optional<Drawn> drawn_;
    bool refreshDue_ = false;
};

} // namespace viewer
