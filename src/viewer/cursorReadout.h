#pragma once
// The cursor's readout under the plot: for the mouse's line and cursors A and B, the time and
// each shown series' sample held there (the last row at or before it, as the heading says) with the SOC error of each gauge figure where a reference is
// known; with both A and B (and statistics asked for) each shown series' minimum, maximum, mean
// and RMS between them, and their differences (time, the SMU's charge and energy, each SOC figure's change, the samples
// without a reading left out). A value that is no reading reads "overrange". Read from the full-resolution rows (cursorValues.h) whenever a cursor
// moves. Compact, so that the window fits a 1280-pixel screen: headings on two lines, each
// column as wide as its heading or its widest value. Its size is reserved for all three rows
// and the difference line and changes only with the series shown, so that a cursor move
// repaints the readout alone and never lays the window out again. GUI thread only.
#include "cursorSums.h"

#include <QLabel>
#include <QPointer>
#include <array>
#include <optional>

namespace viewer {

class ChartCursor;
class ChartPanel;
class ErrorTrack;
class Recording;

struct CursorDifference;

class CursorReadout : public QLabel {
    Q_OBJECT
public:
    CursorReadout(const Recording& recording, const ErrorTrack& errors, const ChartPanel& panel,
                  const ChartCursor& cursor, QWidget* parent = nullptr);
    // Reads the values again (the cursors moved, rows came, a series was shown or hidden).
    void refresh();
    // The rows of statistics between A and B (off by default: they take the plot's room), in a
    // label of their own under the readout, for the window to place: its text changes only when
    // A, B or the rows do, not with the mouse's line. Its size changes with this choice, never
    // with a cursor move.
    void setStatisticsShown(bool shown);
    bool statisticsShown() const { return statistics_; }
    QLabel* statisticsLabel() const { return statisticsLabel_; }

    // The fixed cursors' readings as plain lines, for the exported picture: per cursor its
    // time and each shown series' sample held there, then B - A.
    QStringList captionLines();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // The columns' widths for the series shown (a bit per series), by the font's metrics.
    struct Columns {
        unsigned shown = ~0u;
        std::array<int, 16> width_px{};
        QSize reserved;
    };
    const Columns& columns() const;
    QString table(const Columns& c, const std::array<std::optional<double>, 3>& at, bool widest) const;
    // The rows of statistics in the readout's columns; `between` may be null when `widest`.
    QString statisticsTable(const Columns& c, const CursorDifference* between, bool widest) const;

    mutable Columns columns_;
    CursorSums sums_;
    bool statistics_ = false;
    QPointer<QLabel> statisticsLabel_;
    const Recording& recording_;
    const ErrorTrack& errors_;
    const ChartPanel& panel_;
    const ChartCursor& cursor_;
};

} // namespace viewer
