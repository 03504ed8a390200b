#include "benchOptions.h"

namespace bench {

void addBenchOptions(cli::CommandLine& commandLine, Simulator which) {
    const bool mcu = which == Simulator::Mcu;
    commandLine.add({QStringLiteral("bench"),
                     mcu ? QStringLiteral("Gauge the SMU simulator's cell (simulated bench).")
                         : QStringLiteral("Publish the cell for the MCU simulator (simulated bench).")});
    commandLine.add({QStringLiteral("bench-file"),
                     QStringLiteral("The bench's shared cell file (default <port dir>/bench-cell)."),
                     QStringLiteral("FILE")});
    if (!mcu)
        return;
    commandLine.add({QStringLiteral("soc-offset"),
                     QStringLiteral("Bench: SOC error, percentage points added, -100 to 100 (default 0)."),
                     QStringLiteral("PP"), QStringLiteral("0")});
    commandLine.add({QStringLiteral("soc-gain"),
                     QStringLiteral("Bench: SOC error, factor on the true SOC, 0.5 to 2 (default 1)."),
                     QStringLiteral("G"), QStringLiteral("1")});
}

BenchOptions readBenchOptions(const cli::CommandLine& commandLine, Simulator which) {
    BenchOptions o;
    o.enabled = commandLine.isSet(QStringLiteral("bench"));
    if (commandLine.isSet(QStringLiteral("bench-file"))) {
        o.enabled = true;
        o.cellPath = commandLine.text(QStringLiteral("bench-file")).toLocal8Bit().toStdString();
        if (o.cellPath.empty())
            throw cli::UsageError(QStringLiteral("--bench-file takes a file name"));
    }
    if (which == Simulator::Mcu) {
        o.error.offset_pp = commandLine.number(QStringLiteral("soc-offset"), -100.0, 100.0);
        o.error.gain = commandLine.number(QStringLiteral("soc-gain"), 0.5, 2.0);
        if (commandLine.isSet(QStringLiteral("soc-offset")) || commandLine.isSet(QStringLiteral("soc-gain")))
            o.enabled = true;
    }
    return o;
}

std::string cellPathOf(const BenchOptions& o, const std::string& portDirectory) {
    return o.cellPath.empty() ? defaultCellPath(portDirectory) : o.cellPath;
}

} // namespace bench
