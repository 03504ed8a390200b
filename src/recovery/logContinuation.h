#pragma once
// The one path by which recovery writes a journal's rows, for McuData and SmData alike: the rows
// after those already placed go on as the log's next parts (stem + ".xlsx", then "-part2",
// "-part3", ...), each part numbered and stamped on from where the placed rows stopped (McuData
// column A counting on, SmData time stamps as the journal holds them), with its time record. Each
// part is written whole by the log's own workbook writer and placed without replacing anything;
// the caller records it as placed (a synced W line) before the next part is written.
//
// A part that a killed run placed but could not record is recognised by its time record (the same
// log rows, boot and end times) and recorded instead of written twice.
// Qt-free; any thread, one log at a time.
#include "journalParser.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace recovery {

struct Continuation {
    std::string folder;          // where the log's files are ("" for the working directory)
    std::string stem;            // the log's workbook stem ("2026-12-24-21-45-McuData")
    std::size_t from = 0;        // rows placed already: the first part written starts after them
    int nextPart = 1;            // the number of the first part written (1: the stem itself)
    std::string firstStem;       // the bare stem the first part was placed under, when it was
                                 // ("<stem>-2"): later parts are named after it
    std::size_t rowsPerFile = 0; // rows per part (0: the log's own)
};

// Called once a part is on the disk under its name: its path and the rows 1..end now placed.
using PartPlaced = std::function<void(const std::string& path, std::size_t end)>;

// Writes rows [plan.from, end) of `contents` as parts; returns their paths in order. Throws
// workbook::WorkbookError or common::PlacementError; the parts placed and recorded stay.
std::vector<std::string> continueLog(const journal::JournalParser::Contents& contents,
                                     const Continuation& plan, const PartPlaced& placed);

// The part that `file` (a bare name) is of the log `stem`, and the stem its first file was
// placed under: stem-2.xlsx is part 1 under "stem-2", stem-2-part3.xlsx part 3 of it; files
// named before parts followed their first file (stem-part3-2.xlsx) are part 3 under "stem".
// Part 0 when it is not one of the log's.
struct NamedPart {
    std::string firstStem;
    int part = 0;
};
NamedPart partOfFile(const std::string& stem, const std::string& file);

// Rows per part of a log of this kind: the log's own unless rowsPerFile is set.
std::size_t partRows(journal::Kind kind, std::size_t rowsPerFile);

} // namespace recovery
