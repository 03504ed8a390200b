#include "conversion.h"

#include "filestamp.h"
#include "logreadings.h"
#include "paramextraction.h"
#include "paramoutputs.h"
#include "runfile.h"
#include "textfile.h"
#include "workbookerror.h"

namespace conversion {

namespace {

std::string outputPath(const std::string& outDir, const std::string& name) {
    if (outDir.empty())
        return name;
    return outDir.back() == '/' ? outDir + name : outDir + "/" + name;
}

void tell(const CauseLog& cause, const std::string& why) {
    if (cause && !why.empty())
        cause(why);
}

// Each output takes its own stamp when it is written.
bool saveSheet(const CellGrid& sheet, const std::string& outDir, const std::string& suffix,
               const StatusLog& log, const CauseLog& cause) {
    const std::string name = filestamp::fileStamp() + suffix;
    try {
        sheet.save(outputPath(outDir, name));
    } catch (const workbook::WorkbookError& e) {
        log("Save " + name + " failed!");
        tell(cause, e.what());
        return false;
    }
    return true;
}

bool saveText(const std::string& text, const std::string& outDir, const std::string& suffix,
              const StatusLog& log, const CauseLog& cause) {
    const std::string name = filestamp::fileStamp() + suffix;
    std::string why;
    if (!writeTextFile(outputPath(outDir, name), text, &why)) {
        log("Save " + name + " failed!");
        tell(cause, why);
        return false;
    }
    return true;
}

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
    if (!saveSheet(sheet, outDir, "-BatParamFile.xlsx", log, cause))
        return false;

    // The tables come from the cells just saved, not from the result rows.
    const CircuitTables tables = buildTables(sheet);
    if (!tables.complete)
        log("Save TXT failed!");
    if (!saveText(tableText(tables), outDir, "-BatParamFile.txt", log, cause))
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
    if (!saveText(runFileText(runFile.pairs), outDir, "-BatRunFile.txt", log, cause))
        return false;
    log("RunFile creation success!");
    log(totalsText(runFile));
    return saveSheet(runFileSheet(runFile.pairs), outDir, "-BatRunFile.xlsx", log, cause);
}

} // namespace conversion
