#include "runFileConversion.h"

#include "numberText.h"

#include <stdexcept>

using workbook::CellValue;

namespace conversion {

RunFile buildRunFile(const LogReadings& log, int compressFactor) {
    if (compressFactor < 1)
        throw std::invalid_argument("compress must be a positive whole number");
    RunFile out;
    const std::size_t n = log.icell_mA.size();
    if (n > 1)
        out.pairs.reserve((n - 1) / std::size_t(compressFactor) + 1);
    for (std::size_t i = 1; i < n; ++i) {
        if (compressFactor != 1 && i % std::size_t(compressFactor) != 1)
            continue;
        const double current = log.icell_mA[i];
        out.pairs.push_back({common::roundToWhole(current), common::roundToWhole(log.vcell_mV[i])});
        if (current > 0)
            out.sumCHG += current * compressFactor;
        else
            out.sumDHG += current * compressFactor;
    }
    return out;
}

std::string runFileText(const std::vector<RunPair>& pairs) {
    std::string text;
    text.reserve(96 + pairs.size() * 12);
    text += "#include \"Gauge_UserConfig.h\"\n";
    // The count is the number of pairs that follow, so firmware never reads past the array.
    text += "#define DATA_RUN_FILE (" + common::textForm(std::int64_t(pairs.size())) + ")\n";
    text += "const int16_t i16BattRunFile[] = {\n";
    for (const RunPair& p : pairs) {
        text += common::textForm(p.icell_mA);
        text += ',';
        text += common::textForm(p.vcell_mV);
        text += ",\n";
    }
    text += "};";
    return text;
}

std::string totalsText(const RunFile& runFile) {
    return "SumDHG = " + common::fixedTrimmed(runFile.sumDHG / 3600, 1) +
           ", SumCHG = " + common::fixedTrimmed(runFile.sumCHG / 3600, 1);
}

CellGrid runFileSheet(const std::vector<RunPair>& pairs) {
    CellGrid sheet;
    sheet.set(1, 1, CellValue::text("Icell_mA"));
    sheet.set(1, 2, CellValue::text("Vcell_mV"));
    int row = 2;
    for (const RunPair& p : pairs) {
        sheet.set(row, 1, CellValue::integer(p.icell_mA));
        sheet.set(row, 2, CellValue::integer(p.vcell_mV));
        ++row;
    }
    return sheet;
}

} // namespace conversion
