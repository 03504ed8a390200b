#pragma once
// The two offline conversions of a recorded SmData or McuData log, as the source-meter
// worker's operations and the command-line converter run them. Each call reports every
// status text, in order, through log, and writes its files into outDir under names that
// begin with the file stamp. The outputs of one call are placed all or none (the first free
// names, "-2", "-3", ... in a minute that already has them); a call's success text comes
// only once all its files are in place.
#include <functional>
#include <string>

namespace conversion {

using StatusLog = std::function<void(const std::string&)>;
// Gets the cause of a failure (what the reader or writer said, naming the file) right after
// the fixed status text that reports the failure; may be empty.
using CauseLog = std::function<void(const std::string&)>;

// The circuit parameter extraction and its outputs, "-BatParamFile.xlsx" and
// "-BatParamFile.txt". True when both files were written and nothing failed.
bool paramFileConversion(const std::string& fileName, const StatusLog& log,
                         const std::string& outDir = ".", const CauseLog& cause = {});

// The run file conversion, "-BatRunFile.txt" and "-BatRunFile.xlsx". True when both files
// were written.
bool runFileConversion(const std::string& fileName, const StatusLog& log,
                       const std::string& outDir = ".", const CauseLog& cause = {});

} // namespace conversion
