#pragma once
// The test's steps as a table: each step's start (its P line), duration, the charge and energy
// passed (the report's rule: each sample's current held until the next sample, so that the
// steps add up to the record's total; a sample whose current or voltage is no reading holds
// nothing and is counted), and its last sample's voltage and current. A step's
// samples are those from its start to the next step's. Qt-free; pure.
#include "recording.h"

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace viewer {

struct StepRow {
    int step = 0;
    std::string description;
    double start_ms = 0;
    double duration_s = 0; // to the next step's start, the test's end, or the latest sample
    double charge_mAh = 0; // positive charges the cell
    double energy_mWh = 0;
    double endVoltage_mV = NAN; // NaN: the step took no sample
    double endCurrent_mA = NAN;
    std::size_t samples = 0;
    std::size_t unread = 0; // samples without a reading (overrange): in samples, not in the sums
};

std::vector<StepRow> stepTable(const Recording& recording);

// The table's headings, in the program's units.
const std::vector<std::string>& stepTableHeadings();
// One row's cells as text (start in local time to the millisecond); "" for a value the step has not. The columns
// stay those of the headings: the dialog adds the count of unread samples to its Samples cell.
std::vector<std::string> stepRowCells(const StepRow& row);
// The whole table as CSV (headings first, fields quoted where needed, CRLF-free).
void writeStepTableCsv(const std::vector<StepRow>& rows, std::ostream& out);

// A field for a CSV line: quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text);
// The exact text of a value for a file (common::exactText); "" for NaN.
std::string shortestNumber(double value);

} // namespace viewer
