#pragma once
// What a log's save tells its callers. Both logs (McuData, SmData) save through this shape,
// in whichever thread runs the save.
//
// The placed hook: a log has an id (unique in the process, from its initialisation) and a
// stem (its workbook name without ".xlsx", e.g. 2026-12-24-21-45-SmData). Once every row of
// a log is in placed files, the log's LogPlacedHook, when one is set, is called once in the
// saving thread with the row count and the last file. The log's journal does not wait for
// it: the log writes the journal's W line after each placed file, and the journal removes
// itself once every row is covered. A save that fails calls nothing; the rows are kept and a
// later save calls the hook.
#include <cstdint>
#include <functional>
#include <string>

namespace workbook {

// One placed file of a log: its path and the log rows it holds, rows firstRow ..
// firstRow + rows - 1 counting the log's first data row as 1.
struct PlacedFile {
    std::string path;
    std::int64_t firstRow = 0;
    std::int64_t rows = 0;
};

struct LogPlaced {
    std::uint64_t logId = 0;
    std::string stem;
    std::int64_t rows = 0;  // every row of the log: 1..rows are placed
    std::string lastFile;   // the path of the file holding the last of them
};

using LogPlacedHook = std::function<void(const LogPlaced&)>;

} // namespace workbook
