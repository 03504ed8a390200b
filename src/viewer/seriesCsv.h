#pragma once
// The series shown over the time shown, as CSV: one line per time at which a shown series has
// a row, in time order (an SMU sample and an MCU frame at the same millisecond share a line);
// a series without a row at that time leaves its cell empty. Headings: "Time" (local, to the
// millisecond), "Unix time (ms)", then each shown series' name with the program's unit, then
// those of a compared record drawn over it, at the times where they are drawn, headed by
// their own names. Qt-free; the GUI thread writes it into the file being placed.
#include "recording.h"

#include <array>
#include <ostream>
#include <string>

namespace viewer {

// A compared record's series in the CSV: its rows at their times plus shift_ms, each shown
// series under its heading.
struct CsvOverlay {
    const Recording* recording = nullptr;
    double shift_ms = 0;
    std::array<bool, seriesCount> shown{};
    std::array<std::string, seriesCount> headings;
};

// Lines written, headings excluded.
std::size_t writeSeriesCsv(const Recording& recording, const std::array<bool, seriesCount>& shown,
                           double from_ms, double to_ms, std::ostream& out,
                           const CsvOverlay* overlay = nullptr);

} // namespace viewer
