#pragma once
// The simulators' bench options, declared and read in one place so that each program adds
// them with two calls:
//   --bench              take part in the simulated bench (shared cell in the port folder)
//   --bench-file FILE    the shared cell file instead of <port folder>/bench-cell
//   --soc-offset PP      MCU only: percentage points added to the true SOC (default 0)
//   --soc-gain G         MCU only: factor on the true SOC (default 1)
// Any of them turns the bench on.
#include "benchGauge.h"
#include "commandLine.h"

#include <string>

namespace bench {

struct BenchOptions {
    bool enabled = false; // --bench, or implied by any other bench option
    std::string cellPath; // empty: defaultCellPath(port folder)
    SocError error;
};

enum class Simulator { Mcu, Smu };

// Declares the bench options of `which` (before parse()).
void addBenchOptions(cli::CommandLine& commandLine, Simulator which);
// Reads them after parse(); throws cli::UsageError for a bad value.
BenchOptions readBenchOptions(const cli::CommandLine& commandLine, Simulator which);
// The cell file the options name for a simulator publishing in `portDirectory`.
std::string cellPathOf(const BenchOptions& options, const std::string& portDirectory);

} // namespace bench
