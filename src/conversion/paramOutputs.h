#pragma once
// The circuit parameter outputs: the result rows as a workbook with capacity factors, and the
// firmware's circuit parameter table, built from that workbook's cells.
#include "cellGrid.h"
#include "paramExtraction.h"

#include <string>
#include <vector>

namespace conversion {

// The circuit parameter workbook's cells: six headings, one sheet row per result row (row 2
// for the first), capacity factors in column 2 and |Qmax| in mAh in F2.
CellGrid paramSheet(const std::vector<ResultRow>& outPutData, double Qmax);

// Four lists of equal length, one entry per table line; each value keeps its cell's kind.
struct CircuitTables {
    std::vector<workbook::CellValue> socTable;
    std::vector<workbook::CellValue> ocvTable;
    std::vector<workbook::CellValue> rcellTable;
    std::vector<workbook::CellValue> capFactorTable;
    // False when a cell held something other than a finite number; the lists then hold the
    // entries gathered before it.
    bool complete = true;

    std::size_t size() const { return socTable.size(); }
};

// Builds the tables from the sheet's cells: a zero capacity factor or resistance is replaced
// by the next row's, and the tables end at the first row with an empty value.
CircuitTables buildTables(const CellGrid& sheet);

// The table text: the length define, the circuitParamsTable initialiser and its closing line.
std::string tableText(const CircuitTables& tables);

} // namespace conversion
