#pragma once
// The cursors' controls beside the plot: A and B as typed times (local "HH:mm:ss[.zzz]" at or
// after the shown range's start, within a day; or "yyyy-MM-dd HH:mm:ss[.zzz]"; Enter places the
// cursor there),
// "Zoom A..B" and whether the readout shows the statistics between A and B. It also makes the cursor keys (A, B, Escape; with a fixed cursor Left and
// Right, with Shift too) shortcuts of the whole window, so that they work whichever control
// has the focus; a text field still takes the letters typed into it. GUI thread only.
#include <QGroupBox>
#include <optional>

class QLineEdit;
class QPushButton;

namespace viewer {

class ChartCursor;
class ChartPanel;

// The time a typed text names, in ms since the epoch; a bare time of day is the first at or
// after from_ms. None for a text of neither form.
std::optional<double> typedCursorTime(const QString& text, double from_ms);

class CursorControls : public QGroupBox {
    Q_OBJECT
public:
    // `window`: the window whose shortcuts the cursor keys become.
    CursorControls(ChartCursor* cursor, ChartPanel* chart, QWidget* window, QWidget* parent = nullptr);
    // Shows the cursors' times in the fields (the cursors moved).
    void refresh();

signals:
    void statisticsWanted(bool shown);

private:
    void typed(int which);
    ChartCursor* cursor_;
    ChartPanel* chart_;
    QLineEdit* fields_[2];
    QPushButton* zoom_;
};

} // namespace viewer
