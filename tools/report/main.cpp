// varnholt-report: the gauge accuracy report. Reads an SmData and a McuData log (workbooks,
// parts included, or journals), puts them on one time axis, takes the reference SOC from the
// SMU's passed charge between full and empty, and prints how far the MCU's SOC figures are
// from it; optionally the error over time as CSV and a plot as PNG.
#include "atOnce.h"
#include "commandLine.h"
#include "gaugeReport.h"
#include "logInput.h"
#include "filePlacement.h"
#include "reportOutputs.h"
#include "runtimeFolder.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// True when something (a file, a link, a folder) already has the name.
bool nameTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

constexpr int exitRefused = 1;

// A McuData row every hour is the slowest a bench log is taken at.
constexpr double maxMcuPeriod_s = 3600;
// A bench's currents and a lithium cell's voltages: what the two full and empty options take.
constexpr double maxFullCurrent_mA = 100000;
constexpr double minEmptyOcv_mV = 2000, maxEmptyOcv_mV = 4500;

} // namespace

int main(int argc, char** argv) {
    // Only the plot needs a GUI application (fonts); it draws into an image, offscreen, and
    // the program never shows a window.
    bool plot = false;
    for (int k = 1; k < argc; ++k)
        plot = plot || std::strcmp(argv[k], "--png") == 0 || std::strncmp(argv[k], "--png=", 6) == 0;
    if (plot && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string runtime = platform::ensureRuntimeFolder();
    if (!runtime.empty())
        std::fprintf(stderr, "varnholt-report: %s\n", runtime.c_str());
    const std::unique_ptr<QCoreApplication> app(plot ? new QGuiApplication(argc, argv)
                                                     : new QCoreApplication(argc, argv));

    cli::CommandLine commandLine(
        QStringLiteral("varnholt-report"),
        QStringLiteral(
            "The gauge accuracy report: the MCU's SOC figures (NomSOC, CusSOC, SmoothSOC) against the\n"
            "reference SOC from the SMU's passed charge, 100 % at full and 0 % at empty (below).\n"
            "SMDATA and MCUDATA are workbooks (.xlsx; the log's -part2, -part3, ... files are read\n"
            "with it) or journals. Journals are aligned by their clocks (the boot clock where both come\n"
            "from one boot), workbooks by the time record they carry, or else by the steps of the two\n"
            "currents. Nothing is printed that fails the quality gate (the currents agree after\n"
            "alignment, no gap at full, at empty or in the McuData log); a refusal says which check\n"
            "failed and what would answer it.\n"
            "Full is where a charge's constant voltage (4100 mV or more) was held while its current\n"
            "fell to half its highest and to the termination current (--full-current); empty is\n"
            "where a discharge reached 3300 mV or less under load and the cell then rests at the\n"
            "open-circuit voltage of an empty cell (--empty-ocv) or less. A charge that is not full,\n"
            "inside a discharge, is part of that discharge's passed charge.\n"
            "  SMDATA   the SmData log: workbook or journal\n"
            "  MCUDATA  the McuData log: workbook (with its parts) or journal\n"
            "\n"
            "Exit status: 0 the report was made; 1 an input could not be read, an output could not be\n"
            "written, or the report was refused; 2 bad usage. Output files are never replaced."),
        {QStringLiteral("varnholt-report [--csv FILE] [--png FILE] [--json FILE] [--mcu-period SECONDS]\n"
                        "                [--full-current MA] [--empty-ocv MV] SMDATA MCUDATA"),
         QStringLiteral("varnholt-report --help | --version")});
    commandLine.add({QStringLiteral("png"),
                     QStringLiteral("Also draw the SOC figures and their errors into FILE (PNG)."),
                     QStringLiteral("FILE")});
    commandLine.add({QStringLiteral("csv"), QStringLiteral("Also write the error over time to FILE (CSV)."),
                     QStringLiteral("FILE")});
    commandLine.add({QStringLiteral("json"),
                     QStringLiteral("Also write every figure, the alignment and the quality gate's verdict\n"
                                    "to FILE (JSON); written for a refusal too."),
                     QStringLiteral("FILE")});
    commandLine.add({QStringLiteral("mcu-period"),
                     QStringLiteral("The MCU frame period of a McuData workbook, in seconds, above 0\n"
                                    "and up to 3600 (default: the period at which the steps of the\n"
                                    "MCU's current fall on the SMU's; logs with a clock need none)."),
                     QStringLiteral("SECONDS")});
    commandLine.add({QStringLiteral("full-current"),
                     QStringLiteral("The termination current of a full charge, in mA, above 0 (default: a\n"
                                    "tenth of the charge's highest current, or C/15 of the capacity the\n"
                                    "record shows where that is more)."),
                     QStringLiteral("MA")});
    commandLine.add({QStringLiteral("empty-ocv"),
                     QStringLiteral("The highest voltage, in mV, that an empty cell rests at after the\n"
                                    "discharge (default 3450, a lithium-ion cell at a few per cent)."),
                     QStringLiteral("MV")});
    report::Options options;
    QStringList paths;
    std::string pngPath;
    std::string csvPath;
    std::string jsonPath;
    try {
        if (!commandLine.parse(argc, argv))
            return 0;
        paths = commandLine.positional();
        if (paths.size() != 2)
            throw cli::UsageError(QStringLiteral("give two logs, SMDATA and MCUDATA"));
        if (commandLine.isSet(QStringLiteral("mcu-period"))) {
            const double period_s = commandLine.number(QStringLiteral("mcu-period"), 0.0, maxMcuPeriod_s);
            if (!(period_s > 0))
                throw cli::UsageError(QStringLiteral("--mcu-period must be above 0"));
            options.mcuPeriod_s = period_s;
        }
        if (commandLine.isSet(QStringLiteral("full-current"))) {
            const double current_mA = commandLine.number(QStringLiteral("full-current"), 0.0, maxFullCurrent_mA);
            if (!(current_mA > 0))
                throw cli::UsageError(QStringLiteral("--full-current must be above 0"));
            options.fullCurrent_mA = current_mA;
        }
        if (commandLine.isSet(QStringLiteral("empty-ocv")))
            options.emptyOcv_mV = commandLine.number(QStringLiteral("empty-ocv"), minEmptyOcv_mV, maxEmptyOcv_mV);
        const bool png = commandLine.isSet(QStringLiteral("png"));
        const bool csv = commandLine.isSet(QStringLiteral("csv"));
        const bool json = commandLine.isSet(QStringLiteral("json"));
        pngPath = commandLine.text(QStringLiteral("png")).toStdString();
        csvPath = commandLine.text(QStringLiteral("csv")).toStdString();
        jsonPath = commandLine.text(QStringLiteral("json")).toStdString();
        if (png && pngPath.empty())
            throw cli::UsageError(QStringLiteral("--png needs a file name"));
        if (csv && csvPath.empty())
            throw cli::UsageError(QStringLiteral("--csv needs a file name"));
        if (json && jsonPath.empty())
            throw cli::UsageError(QStringLiteral("--json needs a file name"));
        if ((png && csv && pngPath == csvPath) || (png && json && pngPath == jsonPath) ||
            (csv && json && csvPath == jsonPath))
            throw cli::UsageError(QStringLiteral("two outputs name the same file"));
    } catch (const cli::UsageError& e) {
        return commandLine.refuse(e);
    }
    // Refused before the work: an output never replaces a file.
    for (const std::string& out : {pngPath, csvPath, jsonPath})
        if (!out.empty() && nameTaken(out)) {
            std::fprintf(stderr, "varnholt-report: %s exists; not replaced\n", out.c_str());
            return exitRefused;
        }

    report::OutputPaths outputs;
    outputs.json = jsonPath;
    outputs.csv = csvPath;
    outputs.png = pngPath;
    report::OutputPaths refusalOutputs;
    refusalOutputs.json = jsonPath;
    try {
        // Both logs are read at once, each with its own reader threads.
        report::SmLog sm;
        report::McuLog mcu;
        common::runAtOnce({[&] { sm = loginput::readSmLog(paths[0].toStdString()); },
                           [&] { mcu = loginput::readMcuLog(paths[1].toStdString()); }});
        report::Result result;
        try {
            result = report::analyze(sm, mcu, options);
        } catch (const report::RefusedError& e) {
            std::fprintf(stderr, "varnholt-report: report refused: %s\n", e.what());
            report::writeRefusal(e.what(), e.partial(), refusalOutputs);
            return exitRefused;
        }
        std::cout << report::summaryText(result, sm, mcu);
        const report::WrittenOutputs written = report::writeOutputs(result, sm, mcu, outputs);
        if (!written.json.empty())
            std::cout << "Figures as JSON: " << written.json << "\n";
        if (!written.csv.empty())
            std::cout << "Error over time: " << written.csv << "\n";
        if (!written.png.empty())
            std::cout << "Plot: " << written.png << "\n";
    } catch (const loginput::InputError& e) {
        std::fprintf(stderr, "varnholt-report: %s\n", e.what());
        if (!jsonPath.empty()) {
            try {
                report::writeRefusal(e.what(), nullptr, refusalOutputs);
            } catch (const std::exception& placing) {
                std::fprintf(stderr, "varnholt-report: %s\n", placing.what());
            }
        }
        return exitRefused;
    } catch (const common::PlacementError& e) {
        std::fprintf(stderr, "varnholt-report: %s\n", e.what());
        return exitRefused;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varnholt-report: %s\n", e.what());
        return exitRefused;
    }
    return 0;
}
