#pragma once
// What the cursor reads from the full-resolution record (never from the decimated plot): each
// series' value at a time, the row held there (binary search by time), the
// gauge's SOC error there (errorTrack.h), and between two cursors the time, the charge and the
// energy the SMU passed (its samples held, by the report's rule; samples without a reading hold
// nothing and are counted), each SOC figure's change and each series' minimum, maximum, mean
// and RMS over the rows between them, from the summaries kept as rows arrive (cursorSums.h).
// The rows a cursor steps to with the keyboard. Qt-free; GUI thread.
#include "cursorSums.h"
#include "errorTrack.h"
#include "recording.h"

#include <array>
#include <optional>

namespace viewer {

// y at time `at_ms` of the rows (t ascending, y beside it): the value of the last row at or
// before that time, held until the next row; none before the first row or after the last.
std::optional<double> valueAt(const std::vector<double>& t, const std::vector<double>& y,
                              double at_ms);

struct CursorValues {
    double time_ms = 0;
    std::array<std::optional<double>, seriesCount> values; // by Series
    // The error of NomSOC, CusSOC, SmoothSOC where a reference is known (by report::SocFigure).
    std::optional<std::array<double, report::socFigureCount>> socError_pp;
};
// errors may be null (no live error).
CursorValues cursorValues(const Recording& recording, const ErrorTrack* errors, double time_ms);

struct CursorDifference {
    double from_ms = 0, to_ms = 0; // cursor A, cursor B
    double time_s = 0;             // B - A
    // From A to B (negative when B lies before A), over the part of A..B the SmData rows span;
    // none when they do not reach into it.
    std::optional<double> charge_mAh;
    std::optional<double> energy_mWh;
    // SMU samples held between A and B without a reading (overrange): not in the charge or energy.
    std::size_t skipped = 0;
    // Each SOC figure at B minus at A (McuNomSoc, McuCusSoc, McuSmoothSoc).
    std::array<std::optional<double>, 3> socChange_pp;
    // Per series, over its rows from the earlier cursor to the later one.
    std::array<SeriesStats, seriesCount> stats;
};
// `sums` caught up with the recording first.
CursorDifference cursorDifference(const Recording& recording, CursorSums& sums, double a_ms,
                                  double b_ms);

// The time of the nearest row after (direction > 0) or before (< 0) `from_ms` among the rows of
// the sources whose series are shown; from_ms when there is none that way.
double neighbourRow_ms(const Recording& recording, const std::array<bool, seriesCount>& shown,
                       double from_ms, int direction);

} // namespace viewer
