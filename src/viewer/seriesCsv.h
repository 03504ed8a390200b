#pragma once
// The series shown over the time shown, as CSV: one line per time at which a shown series has
// a row, in time order (an SMU sample and an MCU frame at the same millisecond share a line);
// a series without a row at that time leaves its cell empty. Headings: "Time" (local, to the
// millisecond), "Unix time (ms)", then each shown series' name with the program's unit.
// Qt-free; the GUI thread writes it into the file being placed.
#include "recording.h"

#include <array>
#include <ostream>

namespace viewer {

// Lines written, headings excluded.
std::size_t writeSeriesCsv(const Recording& recording, const std::array<bool, seriesCount>& shown,
                           double from_ms, double to_ms, std::ostream& out);

} // namespace viewer
