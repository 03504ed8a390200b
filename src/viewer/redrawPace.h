#pragma once
// When a growing record is drawn again: rows that arrived wait at most one redraw interval
// (decimation.h's redrawInterval_ms) counted from the last redraw, and never for the next poll:
// the window sets a timer for the time due. Times are ms on a steady clock the caller reads
// (the window's injectable clock). Qt-free; the window's, in the GUI thread.
#include <optional>

namespace viewer {

class RedrawPace {
public:
    // Rows came at now_ms that the plot does not show yet.
    void arrived(double now_ms);
    // The plot was drawn at now_ms with everything that had come.
    void drawn(double now_ms);
    // When the waiting rows are to be drawn: interval_ms after the last redraw, or at their
    // arrival when that is later (so at once); none when no row waits.
    std::optional<double> dueAt(double interval_ms) const;

private:
    std::optional<double> drawn_ms_;
    std::optional<double> waitingSince_ms_;
};

} // namespace viewer
