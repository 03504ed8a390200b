#pragma once
// Finished logs opened from their workbooks: an SmData or a McuData log with its parts (its
// first file, then -part2, -part3, ... read in order as common::logFiles lists them; any of
// them may be named). Only the columns that the plots need are read. Qt-free.
//
// Workbooks hold no wall-clock time: an SmData row's time is the log's start (the file stamp
// in its name, local time) plus its nominal seconds in column A; a McuData row's the start
// plus its sequence number times the MCU's frame period. When both kinds are open, the
// McuData log is moved so that both end together, since a test's end closes the MCU link.
#include "recording.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace viewer {

struct LogError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the log of `path` into `recording`, replacing what it held of that kind; the kind is
// SmData when the path holds "SmData" anywhere, McuData otherwise. Throws LogError with a
// text for the operator (file and cause).
Source loadWorkbookLog(const std::string& path, Recording& recording, double mcuFramePeriod_s);

// Loads each path, then aligns the ends as described above.
void loadWorkbookLogs(const std::vector<std::string>& paths, Recording& recording,
                      double mcuFramePeriod_s);

// The local time of a file stamp ("%Y-%m-%d-%H-%M") at the start of a file's name, in ms
// since the epoch; false when the name does not begin with one.
bool stampTime(const std::string& fileName, double* time_ms);

} // namespace viewer
