#pragma once
// The report's own output files (CSV, PNG): written whole under a temporary name in the
// target's folder, flushed to disk, then given the target's name without ever replacing a
// file there (a hard link, which fails when the name is taken, then the temporary removed).
#include <functional>
#include <stdexcept>
#include <string>

namespace report {

struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// True when something (a file, a link, a folder) already has the name.
bool nameTaken(const std::string& path);
// `write` gets the temporary's path and writes the whole file there. Throws OutputError with
// the cause; no temporary is left behind.
void writeNewFile(const std::string& path, const std::function<void(const std::string& tempPath)>& write);

} // namespace report
