#include "paramOutputs.h"

#include "numberText.h"

#include <cmath>

using workbook::CellValue;

namespace conversion {

namespace {

enum Column { colRes = 1, colFactor, colOcv, colSoc, colQuse, colQmax };

CellValue roundedCell(const Number& v) {
    if (v.isWhole())
        return CellValue::integer(v.wholeValue());
    return CellValue::real(common::roundToDecimals(v.value(), 4));
}

bool isZero(const CellValue& c) {
    return c.isNumber() && c.asNumber() == 0.0;
}

bool isFiniteNumber(const CellValue& c) {
    return c.isNumber() && std::isfinite(c.asNumber());
}

// The text of an SOC, capacity factor or resistance: whole numbers bare, doubles rounded to
// 4 decimals with trailing zeros trimmed (0.9, 1.0, 0.0623).
std::string iqText(const CellValue& c) {
    if (c.kind() == CellValue::Kind::Integer)
        return common::textForm(c.asInteger());
    return common::fixedTrimmed(c.asNumber(), 4);
}

std::string ocvText(const CellValue& c) {
    if (c.kind() == CellValue::Kind::Integer)
        return common::textForm(c.asInteger());
    return common::textForm(common::roundToWhole(c.asNumber()));
}

} // namespace

CellGrid paramSheet(const std::vector<ResultRow>& outPutData, double Qmax) {
    CellGrid sheet;
    sheet.set(1, colRes, CellValue::text("sumResistor(\u03A9)"));
    sheet.set(1, colFactor, CellValue::text("sumCapcitorFactor"));
    sheet.set(1, colOcv, CellValue::text("ocv(mV)"));
    sheet.set(1, colSoc, CellValue::text("soc(%)"));
    sheet.set(1, colQuse, CellValue::text("Quse(mAh)"));
    sheet.set(1, colQmax, CellValue::text("Qmax(mAh)"));

    for (std::size_t j = 0; j < outPutData.size(); ++j) {
        const ResultRow& row = outPutData[j];
        const int r = int(j) + 2;
        sheet.set(r, colRes, roundedCell(row.sumRes));
        sheet.set(r, colOcv, CellValue::real(double(common::roundToWhole(row.ocv.value() * 1000))));
        sheet.set(r, colSoc, roundedCell(row.soc));
        // The charge is rounded in A*s before it becomes mAh, and not rounded again.
        sheet.set(r, colQuse, CellValue::real(common::roundToDecimals(row.quse.value(), 4) / 3.6));
    }

    // Factors come from the unrounded OCVs and SOCs. Equal OCVs end the column: firmware
    // tables built from earlier files end there too.
    sheet.set(2, colFactor, CellValue::integer(0));
    for (std::size_t j = 1; j < outPutData.size(); ++j) {
        const double dOcv = outPutData[j].ocv.value() - outPutData[j - 1].ocv.value();
        if (dOcv == 0)
            break;
        const double dSoc = outPutData[j].soc.value() - outPutData[j - 1].soc.value();
        sheet.set(int(j) + 2, colFactor,
                  CellValue::real(common::roundToDecimals(3.6 * dSoc / dOcv, 4)));
    }

    sheet.set(2, colQmax, CellValue::real(std::fabs(Qmax) / 3.6));
    return sheet;
}

CircuitTables buildTables(const CellGrid& sheet) {
    CircuitTables t;
    const int last = sheet.lastRow();
    for (int r = 2; r <= last; ++r) {
        const CellValue& soc = sheet.cell(r, colSoc);
        const CellValue& ocv = sheet.cell(r, colOcv);
        const CellValue* res = &sheet.cell(r, colRes);
        const CellValue* factor = &sheet.cell(r, colFactor);
        // The first row's zeros, and any value that rounded to zero, borrow the next row's.
        if (isZero(*factor))
            factor = &sheet.cell(r + 1, colFactor);
        if (isZero(*res))
            res = &sheet.cell(r + 1, colRes);
        if (soc.isEmpty() || ocv.isEmpty() || res->isEmpty() || factor->isEmpty())
            break;
        if (!isFiniteNumber(soc) || !isFiniteNumber(ocv) || !isFiniteNumber(*res) ||
            !isFiniteNumber(*factor)) {
            t.complete = false;
            break;
        }
        t.socTable.push_back(soc);
        t.ocvTable.push_back(ocv);
        t.rcellTable.push_back(*res);
        t.capFactorTable.push_back(*factor);
    }
    return t;
}

std::string tableText(const CircuitTables& t) {
    std::string text = "#define CIRCUIT_TABLE_LENGTH" + std::string(11, ' ') +
                       common::textForm(std::int64_t(t.size())) + " \n";
    text += "tBattCircuitParams circuitParamsTable[] = { \n";
    for (std::size_t i = 0; i < t.size(); ++i) {
        text += "{" + ocvText(t.ocvTable[i]) + ",_IQ15(" + iqText(t.socTable[i]) + "),_IQ15(" +
                iqText(t.capFactorTable[i]) + "),_IQ15(" + iqText(t.rcellTable[i]) + ")},\n";
    }
    text += "}; \n";
    return text;
}

} // namespace conversion
