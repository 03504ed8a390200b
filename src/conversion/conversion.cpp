#include "conversion.h"

#include "filePlacement.h"
#include "fileStamp.h"
#include "logReadings.h"
#include "paramExtraction.h"
#include "paramOutputs.h"
#include "runFileConversion.h"
#include "textFile.h"

#include <vector>

namespace conversion {

namespace {

std::string outputStem(const std::string& outDir, const std::string& suffix) {
    // Each output takes its own stamp when it is prepared.
    const std::string name = common::fileStamp() + suffix;
    if (outDir.empty())
        return name;
    return outDir.back() == '/' ? outDir + name : outDir + "/" + name;
}

void tell(const CauseLog& cause, const std::string& why) {
    if (cause && !why.empty())
        cause(why);
}

// A conversion's outputs, placed all or none.
class Outputs {
public:
    explicit Outputs(const std::string& outDir) : outDir_(outDir) {}

    void addSheet(const CellGrid& sheet, const std::string& suffix) {
        add(suffix, ".xlsx", [&sheet](const common::TempFile& temp, const std::string& name) {
            sheet.save(workbook::Destination(temp.fd(), name));
        });
    }
    void addText(const std::string& text, const std::string& suffix) {
        add(suffix, ".txt", [&text](const common::TempFile& temp, const std::string& name) {
            writeTextFile(temp.fd(), name, text);
        });
    }
    // True when every file is in place; otherwise none is, and the one that failed is named.
    bool place(const StatusLog& log, const CauseLog& cause) {
        try {
            batch_.commit();
            return true;
        } catch (const common::PlacementError& e) {
            log("Save " + names_[batch_.failedEntry()] + " failed!");
            tell(cause, e.what());
            return false;
        }
    }

private:
    // `write` fills the temporary; the name is the file's, for its messages.
    void add(const std::string& suffix, const std::string& extension,
             std::function<void(const common::TempFile&, const std::string& name)> write) {
        const std::string stem = outputStem(outDir_, suffix);
        names_.push_back(stem.substr(stem.rfind('/') + 1) + extension);
        batch_.add(stem, extension, [write = std::move(write), name = names_.back()](const common::TempFile& temp) {
            write(temp, name);
        });
    }

    std::string outDir_;
    common::FileBatch batch_;
    std::vector<std::string> names_;
};

// The readings, or false after reporting why there are none.
bool load(const std::string& fileName, const char* loadFailedText, const StatusLog& log,
          const CauseLog& cause, LogReadings* readings) {
    LoadedLog in = loadLog(fileName);
    switch (in.status) {
    case LoadStatus::Loaded:
        *readings = std::move(in.readings);
        return true;
    case LoadStatus::Unreadable:
        log(loadFailedText);
        tell(cause, in.cause);
        return false;
    case LoadStatus::BadCell:
        log(in.badCellText);
        return false;
    }
    return false;
}

} // namespace

bool paramFileConversion(const std::string& fileName, const StatusLog& log,
                         const std::string& outDir, const CauseLog& cause) {
    LogReadings readings;
    if (!load(fileName, "Load SmData failed!", log, cause, &readings))
        return false;

    const Extraction extraction = extractCircuitParams(readings);
    if (extraction.outcome != ExtractionOutcome::Analysed) {
        log(outcomeText(extraction.outcome));
        return false;
    }

    const CellGrid sheet = paramSheet(extraction.outPutData, extraction.Qmax);
    // The tables come from the cells of the workbook, not from the result rows.
    const CircuitTables tables = buildTables(sheet);
    if (!tables.complete)
        log("Save TXT failed!");
    const std::string text = tableText(tables);
    Outputs outputs(outDir);
    outputs.addSheet(sheet, "-BatParamFile");
    outputs.addText(text, "-BatParamFile");
    if (!outputs.place(log, cause))
        return false;
    log("ParamFile creation success!");
    return tables.complete;
}

bool runFileConversion(const std::string& fileName, const StatusLog& log,
                       const std::string& outDir, const CauseLog& cause) {
    LogReadings readings;
    if (!load(fileName, "Load SmData/McuData failed!", log, cause, &readings))
        return false;

    const RunFile runFile = buildRunFile(readings, compress);
    const std::string text = runFileText(runFile.pairs);
    const CellGrid sheet = runFileSheet(runFile.pairs);
    Outputs outputs(outDir);
    outputs.addText(text, "-BatRunFile");
    outputs.addSheet(sheet, "-BatRunFile");
    // The success text and the totals only once both files are in place.
    if (!outputs.place(log, cause))
        return false;
    log("RunFile creation success!");
    log(totalsText(runFile));
    return true;
}

} // namespace conversion
