#pragma once
// The one way a log's workbook files are named and listed: the McuData and SmData writers,
// the start-up recovery, the report and the viewer all go through here. Qt-free, any thread.
//
// A log's first file is <logStem>.xlsx, where <logStem> is the name that file was placed
// under (common::placeNewFile: "<stamp>-McuData", or "<stamp>-McuData-2" when that was
// taken); its further files are <logStem>-part2.xlsx, -part3, ..., named after the first.
// The one description of this format: docs/file-formats.md, "Names of the files".
#include <string>
#include <vector>

namespace common {

// The workbook files' extension.
extern const char* const logExtension; // ".xlsx"

// The stem (path without ".xlsx") of file `part` (1, 2, ...) of the log whose first file has
// stem `logStem`: logStem itself for part 1, logStem + "-partN" for part N >= 2.
std::string logPartStem(const std::string& logStem, int part);

// The log and part that a workbook path names: ".../X-part3.xlsx" is part 3 of log ".../X";
// any other ".xlsx" path is part 1 of itself without the extension; a path without ".xlsx"
// is part 1 with logStem the whole path.
struct LogPart {
    std::string logStem;
    int part = 1;
};
LogPart logPartOf(const std::string& path);

// The files of the log that `path` (its first file or any part) belongs to, first file first
// (listed whether or not it exists: the reader says so), then parts 2, 3, ... for as long as
// each is a regular file: a missing number, a folder or a symlink under a part's name ends
// the list (the writers never make either). A path without ".xlsx" is listed alone.
std::vector<std::string> logFiles(const std::string& path);

} // namespace common
