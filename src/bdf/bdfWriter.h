#pragma once
// An SmData log (and its McuData log) as Battery Data Format time-series CSV (.bdf.csv), for
// battery-data tools: a heading row of `Quantity / Unit` labels, then one row per SMU sample
// in the format's fixed SI units (s, V, A; positive current charges the cell, as in our logs).
// The MCU's readings follow as further columns, taken from the frame nearest each sample on
// the report's common time axis (report::alignLogs), empty where no frame lies within one
// frame period. Columns, cycle and step rules: docs/file-formats.md, "Battery Data Format (BDF)".
// Pure C++, reentrant; the file is placed by common::placeFileAt (never replacing) or, for a
// runner's CI output, by common::replaceFileAt.
#include "gaugeReport.h"
#include "journalParser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bdf {

// The program step that took each SMU sample, as a count that goes up by one at each step
// the program began (Step Count / 1). Empty when the log does not say (a workbook).
struct Steps {
    std::vector<std::int64_t> sampleStep; // one per SmLog sample, from 1
};

// From an SmData journal: its P lines (a step begun, counted when its time is not after the
// sample's), else a change of case or step in its S rows. Samples match smLogFromJournal's.
Steps stepsFromJournal(const journal::JournalParser::Contents& journal);
// The steps of the SmData log at path: a journal's; none for a workbook. Throws
// loginput::InputError when a journal cannot be read.
Steps readSteps(const std::string& path);

// Cycle Count / 1 of each sample: 1 from the first; one more at each sample that charges
// (above the report's current threshold) after one that discharged (below its negative) in
// the same cycle. A cycle is thus a charge with the discharge after it; rests and the -1 mA
// of an "off" channel change nothing.
std::vector<std::int64_t> cycleCounts(const std::vector<report::SmSample>& samples,
                                      double threshold_mA);

struct Written {
    std::string path;
    std::size_t rows = 0;
    std::vector<std::string> headings;
    std::size_t mcuRowsMatched = 0; // rows with MCU columns filled
};

// Writes the file at path (by convention ending ".bdf.csv"). steps.sampleStep empty or one
// per sample. Unix Time is written where the log has a wall clock, Step Count where steps are
// known, the MCU columns where mcu is given. Throws report::RefusedError when mcu cannot be
// put on the SMU's axis, std::invalid_argument for an empty log or steps of the wrong count,
// common::PlacementError when the file cannot be placed. Numbers are the shortest text that
// reads back: volts and amperes are the logs' decimals moved three places, times are to the
// microsecond.
enum class Existing { Keep, Replace }; // what happens to a file already at path
Written write(const report::SmLog& sm, const report::McuLog* mcu, const Steps& steps,
              const std::string& path, const report::Options& options = {},
              Existing existing = Existing::Keep);

} // namespace bdf
