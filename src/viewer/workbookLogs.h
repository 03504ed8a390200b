#pragma once
// Finished logs opened from their workbooks: an SmData or a McuData log with its parts (its
// first file, then -part2, -part3, ... in order as common::logFiles lists them; any of them
// may be named), read by the one log input (src/loginput) that the report reads them with.
// What a log is comes from its heading row, never its name. Qt-free.
//
// The time line: a log with a time record is placed on its own clock, as the report places
// it. A boot-clock log is drawn at its boot clock moved onto the wall clock once (by its first
// row; two logs of one boot by the SmData log's), so that a step of the wall clock cannot bend
// it and both logs keep the report's alignment. A wall-clock log is drawn at its wall clock.
// A log without a clock (a workbook from before time records): an SmData row at the log's
// start (the file stamp in its name, local time) plus its nominal seconds in column A; a
// McuData row at the start plus its frame number (by the Counter) times the MCU's frame
// period; such a log is then moved so that it ends with the other log, since a test's end
// closes the MCU link (with neither log on a clock, the McuData log is moved).
#include "recording.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace viewer {

struct LogError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the log of `path` into `recording`, replacing what it held of that kind, and returns
// the kind. Throws LogError with a text for the operator (file and cause).
Source loadWorkbookLog(const std::string& path, Recording& recording, double mcuFramePeriod_s);

// Loads each path, then places the logs as described above; returns each path's kind.
std::vector<Source> loadWorkbookLogs(const std::vector<std::string>& paths, Recording& recording,
                                     double mcuFramePeriod_s);

// The local time of a file stamp ("%Y-%m-%d-%H-%M") at the start of a file's name, in ms
// since the epoch; false when the name does not begin with one.
bool stampTime(const std::string& fileName, double* time_ms);

} // namespace viewer
