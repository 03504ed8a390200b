// varnholt-convert: the two log conversions of the "SM COM Tool" tab without the window.
// It runs the same code as the "Conversion" buttons, writes the same files into the working
// directory and prints each status text on its own line, a failure's cause on the line after.
#include "conversion.h"

#include <cstring>
#include <iostream>
#include <string>

namespace {

const char* const usageText =
    "Usage: varnholt-convert param PATH\n"
    "       varnholt-convert runfile PATH\n"
    "       varnholt-convert --help\n"
    "\n"
    "Converts a recorded SmData or McuData log workbook (.xlsx) as the \"SM COM Tool\" tab does.\n"
    "  param    circuit parameter extraction: writes <stamp>-BatParamFile.xlsx and .txt\n"
    "  runfile  battery run file: writes <stamp>-BatRunFile.txt and .xlsx\n"
    "A path containing \"SmData\" is read as an SmData log, any other as an McuData log.\n"
    "Files go to the working directory; each status text is printed on its own line,\n"
    "and after a failure's status text the line that says why.\n"
    "Exit status: 0 on success, 1 when the conversion failed, 2 on a usage error.\n";

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << usageText;
        return 0;
    }
    if (argc != 3) {
        std::cerr << usageText;
        return 2;
    }
    const std::string mode = argv[1];
    const std::string path = argv[2];
    if (mode != "param" && mode != "runfile") {
        std::cerr << "varnholt-convert: unknown conversion \"" << mode << "\"\n" << usageText;
        return 2;
    }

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
