#pragma once
// The cursor's readout under the plot: for the mouse's line and cursors A and B, the time and
// each shown series' value there with the SOC error of each gauge figure where a reference is
// known; with both A and B, their differences (time, the SMU's charge and energy, each SOC
// figure's change). Read from the full-resolution rows (cursorValues.h) whenever a cursor
// moves. GUI thread only.
#include <QLabel>

namespace viewer {

class ChartCursor;
class ChartPanel;
class ErrorTrack;
class Recording;

class CursorReadout : public QLabel {
    Q_OBJECT
public:
    CursorReadout(const Recording& recording, const ErrorTrack& errors, const ChartPanel& panel,
                  const ChartCursor& cursor, QWidget* parent = nullptr);
    // Reads the values again (the cursors moved, rows came, a series was shown or hidden).
    void refresh();

private:
    const Recording& recording_;
    const ErrorTrack& errors_;
    const ChartPanel& panel_;
    const ChartCursor& cursor_;
};

} // namespace viewer
