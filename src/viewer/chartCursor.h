#pragma once
// The cursor over the plot: a vertical line that follows the mouse, and two that a click fixes
// (the first click A, a second click or a shift-click B, a further click A again with B
// cleared). Keys (in the plot; the window's shortcuts, cursorControls.h, call key() too): A and B fix that cursor at the mouse's line (the middle of the
// plot without one); with a fixed cursor Left and Right move the one fixed last to the
// previous or next row of a shown series, with Shift by one pixel column; Escape clears them.
// Without a fixed cursor Left and Right pan as before. The lines are drawn in the main chart
// and in the charts added to it (the error panels, which show the same time range). Times are
// the plot's (ms since the epoch). GUI thread only.
#include "recording.h"

#include <QObject>
#include <array>
#include <optional>
#include <vector>

class QGraphicsLineItem;
class QGraphicsSimpleTextItem;

namespace QtCharts {
class QChart;
}

namespace viewer {

class ChartPanel;

class ChartCursor : public QObject {
    Q_OBJECT
public:
    enum Which { Hover, A, B };
    ChartCursor(ChartPanel* panel, const Recording& recording, QObject* parent = nullptr);

    // A chart under the main one with the same time range and plot width.
    void addChart(QtCharts::QChart* chart);

    std::optional<double> at(Which which) const { return at_[which]; }
    void set(Which which, std::optional<double> time_ms);
    void clear();
    // The cursor the keys move: the one fixed last; none when neither is fixed.
    std::optional<Which> moving() const;
    // One step of the keys (direction -1 or +1): a row of a shown series, or a pixel column.
    void step(int direction, bool byPixel);
    // The time under a pixel column of the plot.
    double timeAt(double x_px) const;

    // Places the lines again (the time range or the plot area changed).
    void place();
    // What a key does to the cursors (see above); false when it does nothing here, so that
    // the key goes on (Left and Right pan without a fixed cursor).
    bool key(int key, Qt::KeyboardModifiers modifiers);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Lines {
        QtCharts::QChart* chart;
        std::array<QGraphicsLineItem*, 3> line;
        std::array<QGraphicsSimpleTextItem*, 3> tag;
    };
    void addLines(QtCharts::QChart* chart, bool tags);
    void click(double x_px, bool shift);

    ChartPanel* panel_;
    const Recording& recording_;
    std::array<std::optional<double>, 3> at_;
    Which last_ = A;
    std::vector<Lines> lines_;
    double pressX_ = -1;
};

} // namespace viewer
