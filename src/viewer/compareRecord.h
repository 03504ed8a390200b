#pragma once
// A second finished record read to be drawn over the one shown: an SmData and/or a McuData
// log, both as workbooks (with their parts, by workbookLogs.h, of the kinds their headings
// name) or both as journals (named
// "*.journal"; the McuData rows from the SmData journal's first row on, as a followed test's).
// Its full point is found once, where it is read. Qt-free; read in the viewer's compare
// thread, then handed whole to the GUI thread and never changed.
#include "recording.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

struct CompareRecord {
    Recording recording; // on its own time line
    // The name of each log's (first) file, by Source; "" for a kind not given.
    std::array<std::string, 2> fileNames;
    std::optional<double> full_ms; // its full point, when it has one
    std::string noFull;            // else why not
};

// Reads one or two logs (at most one of each kind). Throws LogError (workbookLogs.h), with the
// file and the cause, when a file cannot be read, two logs are of one kind, workbooks and
// journals are mixed, or the record holds no row.
CompareRecord readCompareRecord(const std::vector<std::string>& paths, double mcuFramePeriod_s);

// The record's full point by the report's rule (the end of its first charge at full, at the
// first sample after the last charging one): its time, or none with why in *why.
std::optional<double> fullPointOf(const Recording& recording, std::string* why);

} // namespace viewer
