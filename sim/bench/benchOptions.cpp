#include "benchOptions.h"

#include <charconv>
#include <cmath>

namespace bench {

namespace {

bool parseDouble(const std::string& text, double* v) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, *v);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(*v);
}

} // namespace

bool isBenchOption(Simulator which, const std::string& name) {
    if (name == "--bench" || name == "--bench-file")
        return true;
    return which == Simulator::Mcu && (name == "--soc-offset" || name == "--soc-gain");
}

bool benchOptionTakesValue(const std::string& name) { return name != "--bench"; }

bool setBenchOption(const std::string& name, const std::string& value, BenchOptions* o, std::string* why) {
    o->enabled = true;
    if (name == "--bench")
        return true;
    if (name == "--bench-file") {
        if (value.empty()) {
            *why = "--bench-file takes a file name";
            return false;
        }
        o->cellPath = value;
        return true;
    }
    double v = 0;
    if (name == "--soc-offset") {
        if (!parseDouble(value, &v) || std::fabs(v) > 100) {
            *why = "--soc-offset takes percentage points from -100 to 100";
            return false;
        }
        o->error.offset_pp = v;
        return true;
    }
    if (name == "--soc-gain") {
        if (!parseDouble(value, &v) || !(v >= 0.5 && v <= 2)) {
            *why = "--soc-gain takes a factor from 0.5 to 2";
            return false;
        }
        o->error.gain = v;
        return true;
    }
    *why = "unknown option " + name;
    return false;
}

const char* benchUsage(Simulator which) {
    if (which == Simulator::Smu)
        return "  --bench             publish the cell for the MCU simulator (simulated bench)\n"
               "  --bench-file FILE   the bench's shared cell file (default <port dir>/bench-cell)\n";
    return "  --bench             gauge the SMU simulator's cell (simulated bench)\n"
           "  --bench-file FILE   the bench's shared cell file (default <port dir>/bench-cell)\n"
           "  --soc-offset PP     bench: SOC error, percentage points added (default 0)\n"
           "  --soc-gain G        bench: SOC error, factor on the true SOC (default 1)\n";
}

std::string cellPathOf(const BenchOptions& o, const std::string& portDirectory) {
    return o.cellPath.empty() ? defaultCellPath(portDirectory) : o.cellPath;
}

} // namespace bench
