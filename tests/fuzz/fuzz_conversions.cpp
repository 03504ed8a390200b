// Both log conversions on any workbook, read as an SmData log and as an McuData log: nothing
// escapes them (in the program they run in a button's handler), every call says something,
// a failed load gives its cause, and a conversion that reports success has written both of
// its files.
#include "conversion.h"
#include "fuzzInput.h"

#include <dirent.h>
#include <vector>

namespace {

std::vector<std::string> filesEndingWith(const std::string& suffix) {
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(fuzz::scratchFolder().c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(name);
        }
        ::closedir(dir);
    }
    return found;
}

using Conversion = bool (*)(const std::string&, const conversion::StatusLog&, const std::string&,
                            const conversion::CauseLog&);

void convert(Conversion run, const std::string& input, const char* const (&outputs)[2]) {
    std::vector<std::string> texts;
    std::vector<std::string> causes;
    const bool ok = run(
        fuzz::scratchFolder() + "/" + input,
        [&](const std::string& text) { texts.push_back(text); }, fuzz::scratchFolder(),
        [&](const std::string& cause) { causes.push_back(cause); });
    fuzz::check(!texts.empty(), "a conversion of " + input + " said nothing");
    for (const std::string& text : texts)
        fuzz::check(!text.empty(), "an empty status text");
    // A file that cannot be read says why.
    const bool loadFailed = texts[0].rfind("Load ", 0) == 0;
    fuzz::check(!loadFailed || (causes.size() == 1 && !causes[0].empty()),
                "a failed load without its cause");
    if (ok)
        for (const char* suffix : outputs)
            fuzz::check(filesEndingWith(suffix).size() == 1,
                        std::string("a successful conversion did not write its ") + suffix);
    fuzz::clearScratchFolder({input});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = fuzz::workbookFile(data, size);
    static const char* const paramOutputs[2] = {"-BatParamFile.xlsx", "-BatParamFile.txt"};
    static const char* const runOutputs[2] = {"-BatRunFile.txt", "-BatRunFile.xlsx"};
    for (const std::string input : {"in-SmData.xlsx", "in-McuData.xlsx"}) {
        fuzz::writeScratchFile(input, file);
        convert(&conversion::paramFileConversion, input, paramOutputs);
        convert(&conversion::runFileConversion, input, runOutputs);
        fuzz::clearScratchFolder();
    }
    return 0;
}
