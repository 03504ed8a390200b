// varnholt-convert: the two log conversions of the "SM COM Tool" tab without the window.
// It runs the same code as the "Conversion" buttons, writes the same files into the working
// directory and prints each status text on its own line, a failure's cause on the line after.
// With --bdf it writes finished logs as Battery Data Format CSV instead.
#include "bdfWriter.h"
#include "commandLine.h"
#include "conversion.h"
#include "filePlacement.h"
#include "logInput.h"
#include "runtimeFolder.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

// Finished logs (workbooks with their parts, or journals) as one .bdf.csv file.
int writeBdf(const std::string& out, const std::string& smPath, const std::string& mcuPath) {
    try {
        const report::SmLog sm = loginput::readSmLog(smPath);
        std::unique_ptr<report::McuLog> mcu;
        if (!mcuPath.empty())
            mcu = std::make_unique<report::McuLog>(loginput::readMcuLog(mcuPath));
        const bdf::Written w = bdf::write(sm, mcu.get(), bdf::readSteps(smPath), out);
        std::cout << "Battery Data Format: " << w.path << " (" << w.rows << " rows";
        if (mcu)
            std::cout << ", " << w.mcuRowsMatched << " with a McuData frame";
        std::cout << ")" << std::endl;
        return 0;
    } catch (const report::RefusedError& e) {
        std::fprintf(stderr, "varnholt-convert: the logs cannot be put on one time axis: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varnholt-convert: %s\n", e.what());
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // Before anything of Qt starts: no runtime-folder warning on a CI service's stderr.
    const std::string runtime = platform::ensureRuntimeFolder();
    if (!runtime.empty())
        std::fprintf(stderr, "varnholt-convert: %s\n", runtime.c_str());
    // ---- options
    cli::CommandLine commandLine(
        QStringLiteral("varnholt-convert"),
        QStringLiteral(
            "Converts a recorded SmData or McuData log workbook (.xlsx) as the \"SM COM Tool\" tab "
            "does.\n"
            "  param    circuit parameter extraction: writes <stamp>-BatParamFile.xlsx and .txt\n"
            "  runfile  battery run file: writes <stamp>-BatRunFile.txt and .xlsx\n"
            "  --bdf FILE SMDATA [MCUDATA]  finished logs (workbooks with their parts, or journals)\n"
            "           as Battery Data Format CSV (FILE, by convention .bdf.csv, never replaced):\n"
            "           one row per SMU sample, the McuData frame nearest it in further columns\n"
            "A path containing \"SmData\" is read as an SmData log, any other as an McuData log.\n"
            "Files go to the working directory; each status text is printed on its own line,\n"
            "and after a failure's status text the line that says why.\n"
            "Exit status: 0 on success, 1 when the conversion failed, 2 on a usage error."),
        {QStringLiteral("varnholt-convert param PATH"),
         QStringLiteral("varnholt-convert runfile PATH"),
         QStringLiteral("varnholt-convert --bdf FILE SMDATA [MCUDATA]"),
         QStringLiteral("varnholt-convert --help | --version")});
    commandLine.add({QStringLiteral("bdf"),
                     QStringLiteral("Write the logs SMDATA [MCUDATA] as Battery Data Format CSV to FILE."),
                     QStringLiteral("FILE")});
    std::string mode;
    std::string path;
    std::string bdfPath;
    std::string mcuPath;
    try {
        if (!commandLine.parse(argc, argv))
            return 0;
        const QStringList arguments = commandLine.positional();
        if (commandLine.isSet(QStringLiteral("bdf"))) {
            bdfPath = commandLine.text(QStringLiteral("bdf")).toLocal8Bit().toStdString();
            if (bdfPath.empty())
                throw cli::UsageError(QStringLiteral("--bdf needs a file name"));
            if (arguments.size() < 1 || arguments.size() > 2)
                throw cli::UsageError(QStringLiteral("--bdf takes an SmData log and optionally its McuData log"));
            path = arguments[0].toLocal8Bit().toStdString();
            if (arguments.size() == 2)
                mcuPath = arguments[1].toLocal8Bit().toStdString();
        } else {
            if (arguments.size() != 2)
                throw cli::UsageError(QStringLiteral("a conversion and one PATH are needed"));
            if (arguments[0] != QLatin1String("param") && arguments[0] != QLatin1String("runfile"))
                throw cli::UsageError(QStringLiteral("unknown conversion \"%1\"").arg(arguments[0]));
            mode = arguments[0].toStdString();
            path = arguments[1].toLocal8Bit().toStdString();
        }
    } catch (const cli::UsageError& e) {
        return commandLine.refuse(e);
    }
    // ---- end of options
    if (!bdfPath.empty())
        return writeBdf(bdfPath, path, mcuPath);

    const conversion::StatusLog print = [](const std::string& text) {
        std::cout << text << std::endl;
    };
    // The buttons take a path only when it names a workbook; so does this program.
    if (path.find(".xlsx") == std::string::npos) {
        print("Wrong file type!");
        return 1;
    }
    // The cause of a failure follows its status text, on the next line.
    const bool ok = mode == "param" ? conversion::paramFileConversion(path, print, ".", print)
                                    : conversion::runFileConversion(path, print, ".", print);
    return ok ? 0 : 1;
}
