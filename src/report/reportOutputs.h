#pragma once
// The report's files in one place, for varnholt-report and the runner: the text summary, the
// figures as JSON, the error over time as CSV and the plot as PNG, each written whole and
// placed by common::placeFileAt (exactly the name given) or common::placeNewFile (the first
// free name), never replacing a file. The PNG needs a QGuiApplication (fonts); the rest is
// plain C++. Any thread; reentrant.
// The one description of this format: docs/file-formats.md, "Accuracy report outputs".
#include "gaugeReport.h"

#include <string>
#include <vector>

namespace report {

// Which files to write; an empty path writes none.
struct OutputPaths {
    std::string text; // summaryText
    std::string json; // writeJson, or writeRefusalJson for a refusal
    std::string csv;  // writeErrorCsv
    std::string png;  // plotReport
    // False: each file exactly at its path (a name the user gave). True: at the first free
    // name of its stem (path without extension) + "-2", "-3", ... + extension.
    bool freeNames = false;
};

// <folder>/<stamp>-Accuracy.txt, .json, .csv and .png, on free names: the report beside the
// logs. stamp: the SmData log's file stamp (smDataStamp).
OutputPaths accuracyOutputPaths(const std::string& folder, const std::string& stamp);

// The file stamp an SmData log's path carries: ".../2021-06-30-09-05-SmData-part2.xlsx" and
// its journal give "2021-06-30-09-05"; a name without "-SmData" gives its base name without
// extension.
std::string smDataStamp(const std::string& smDataPath);

// The files written, each under the name it got.
struct WrittenOutputs {
    std::string text, json, csv, png;
    std::vector<std::string> all() const; // the non-empty ones, in the order above
};

// Writes the asked-for files in the order text, JSON, CSV, PNG. Throws
// common::PlacementError (naming the file) at the first that cannot be placed; the files
// placed before it stay.
WrittenOutputs writeOutputs(const Result& result, const SmLog& sm, const McuLog& mcu,
                            const OutputPaths& paths);

// A refusal: the reason as the text file (one line) and the refusal JSON (with what was found
// before it; partial may be null); no CSV or PNG.
WrittenOutputs writeRefusal(const std::string& reason, const Result* partial,
                            const OutputPaths& paths);

} // namespace report
