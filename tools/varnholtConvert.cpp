// varnholt-convert: the two log conversions of the "SM COM Tool" tab without the window.
// It runs the same code as the "Conversion" buttons, writes the same files into the working
// directory and prints each status text on its own line, a failure's cause on the line after.
#include "commandLine.h"
#include "conversion.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    // ---- options
    cli::CommandLine commandLine(
        QStringLiteral("varnholt-convert"),
        QStringLiteral(
            "Converts a recorded SmData or McuData log workbook (.xlsx) as the \"SM COM Tool\" tab "
            "does.\n"
            "  param    circuit parameter extraction: writes <stamp>-BatParamFile.xlsx and .txt\n"
            "  runfile  battery run file: writes <stamp>-BatRunFile.txt and .xlsx\n"
            "A path containing \"SmData\" is read as an SmData log, any other as an McuData log.\n"
            "Files go to the working directory; each status text is printed on its own line,\n"
            "and after a failure's status text the line that says why.\n"
            "Exit status: 0 on success, 1 when the conversion failed, 2 on a usage error."),
        {QStringLiteral("varnholt-convert param PATH"),
         QStringLiteral("varnholt-convert runfile PATH"),
         QStringLiteral("varnholt-convert --help | --version")});
    std::string mode;
    std::string path;
    try {
        if (!commandLine.parse(argc, argv))
            return 0;
        const QStringList arguments = commandLine.positional();
        if (arguments.size() != 2)
            throw cli::UsageError(QStringLiteral("a conversion and one PATH are needed"));
        if (arguments[0] != QLatin1String("param") && arguments[0] != QLatin1String("runfile"))
            throw cli::UsageError(QStringLiteral("unknown conversion \"%1\"").arg(arguments[0]));
        mode = arguments[0].toStdString();
        path = arguments[1].toLocal8Bit().toStdString();
    } catch (const cli::UsageError& e) {
        return commandLine.refuse(e);
    }
    // ---- end of options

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
