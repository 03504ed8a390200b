#pragma once
// The simulators' bench options, parsed in one place so that each program adds one block:
//   --bench              take part in the simulated bench (shared cell in the port folder)
//   --bench-file FILE    the shared cell file instead of <port folder>/bench-cell
//   --soc-offset PP      MCU only: percentage points added to the true SOC (default 0)
//   --soc-gain G         MCU only: factor on the true SOC (default 1)
#include "benchGauge.h"

#include <string>

namespace bench {

struct BenchOptions {
    bool enabled = false; // --bench, or implied by any other bench option
    std::string cellPath; // empty: defaultCellPath(port folder)
    SocError error;
};

enum class Simulator { Mcu, Smu };

// Whether `name` is a bench option of this simulator, and whether it takes a value.
bool isBenchOption(Simulator which, const std::string& name);
bool benchOptionTakesValue(const std::string& name);
// Sets the option; false with `why` for a bad value.
bool setBenchOption(const std::string& name, const std::string& value, BenchOptions* options, std::string* why);
// The options' lines for the simulator's usage text.
const char* benchUsage(Simulator which);
// The cell file the options name for a simulator publishing in `portDirectory`.
std::string cellPathOf(const BenchOptions& options, const std::string& portDirectory);

} // namespace bench
