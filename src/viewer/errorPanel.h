#pragma once
// The gauge's error under the main plot: one small chart per SOC figure (NomSOC, CusSOC,
// SmoothSOC), its error against the reference in percentage points over the main plot's time
// range and plot width, decimated per pixel column as the main plot is; the line that says which
// capacity the reference uses; the nominal capacity, which the operator may change; a check box
// to hide the charts. Draws from an ErrorTrack (errorTrack.h), which the window updates. GUI
// thread only.
#include "decimation.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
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

    // Redraws for the main plot's time range (after rows came, or the range changed).
    void refresh();
    bool chartsShown() const;
    void setChartsShown(bool shown);
    QtCharts::QChart* chart(int figure) const { return charts_[std::size_t(figure)]; }
    // The line pieces drawn for a figure: one per discharge in view.
    int piecesShown(int figure) const;
    QSpinBox* nominalCapacity() const { return capacity_; }
    QString referenceText() const;

signals:
    // The nominal capacity changed: every point was made again.
    void capacityChanged();

private:
    void alignPlotAreas();

    ErrorTrack& track_;
    const ChartPanel& main_;
    QLabel* reference_;
    QSpinBox* capacity_;
    QCheckBox* shown_;
    std::array<QtCharts::QChart*, 3> charts_;
    std::array<QtCharts::QChartView*, 3> views_;
    std::array<QtCharts::QValueAxis*, 3> timeAxes_;
    std::array<QtCharts::QValueAxis*, 3> errorAxes_;
    // Per figure: a line per discharge, kept for reuse, and each one's block extremes.
    std::array<std::vector<QtCharts::QLineSeries*>, 3> lines_;
    std::array<std::vector<BlockExtremes>, 3> blocks_;
    std::uint64_t blocksOf_ = ~std::uint64_t(0);
    bool refreshDue_ = false;
};

} // namespace viewer
